#pragma once
// The few code-frame operations that the question model and the questionnaire use,
// gathered in one place so that the frame classes' interface is met at one seam.
#include <QString>

#include <memory>
#include <vector>

class TCodeFrame;
class TCodeFrames;
class TMVDataSet;

namespace qframes {

// A new frame of that id holding the text of a question row's frame column: trimmed of
// blanks and control characters; when a character 31 follows the first character it
// separates the lines (and the frame keeps it as its separator), else line breaks do.
std::unique_ptr<TCodeFrame> FromColumn(int cfid, int qno, const QString &columnText);
// The frame's whole text with its own separator and no trailing separator.
QString Text(const TCodeFrame &f);
int Id(const TCodeFrame &f);
void SetQNo(TCodeFrame &f, int qno);
void LoadItemOptions(TCodeFrame &f, TMVDataSet &itemOptions);
void SaveItemOptions(TCodeFrame &f, TMVDataSet &itemOptions, int qno);

TCodeFrame *Find(const TCodeFrames &frames, int cfid);
// Adds the frame under its own id.
void Add(TCodeFrames &frames, std::unique_ptr<TCodeFrame> f);
// Every frame id, ascending.
std::vector<int> Ids(const TCodeFrames &frames);
int NewCFID(const TCodeFrames &frames);
// Moves the frames to new ids at once (each pair: old id, new id; the new ids are
// distinct from each other and from every id that keeps its frame); the frames' CFIDs
// follow and the frames stay sorted by id afterwards.
void Rekey(TCodeFrames &frames, const std::vector<std::pair<int, int>> &moves);

} // namespace qframes
