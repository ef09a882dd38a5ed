#pragma once
// The program's own icons: one line-drawn SVG glyph per question kind (tree nodes and the
// kind tool bar) and a few for commands, from the workbench's resource file.
#include <QIcon>
#include <QString>

// The resource path of the glyph for a node image of the question tree: a question kind,
// the image 3 of a multiple choice, 6 of a constant sum or a scale's sub-type. Every index
// has one; kinds without a glyph of their own share the neutral one.
QString KindIconPath(int imageIndex);
QIcon KindIcon(int imageIndex);

// A command glyph by name ("copy"); a null icon for a name the resource does not hold.
QIcon CommandIcon(const QString &name);

// The display name of a kind (QuestionKindNames), or "Kind n" for a code it does not list.
QString KindDisplayName(int kind);
