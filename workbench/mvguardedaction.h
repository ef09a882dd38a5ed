#pragma once
// A screen's action whose handler runs through Guarded, so that a failing command shows its
// error instead of throwing into the event loop.
#include "mvkindicons.h"
#include "mvprompts.h"

#include <QAction>
#include <QIcon>
#include <QString>

// The action belongs to `owner`; an empty hint or icon leaves the action's own. The icon is
// the platform theme's of that name, else the program's own glyph of the same name.
template<class Owner>
QAction *GuardedAction(Owner *owner, const char *name, const QString &caption, const QString &hint,
                       const QString &icon, void (Owner::*handler)())
{
    auto *a = new QAction(caption, owner);
    a->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        a->setToolTip(hint);
    if (!icon.isEmpty())
        a->setIcon(QIcon::fromTheme(icon, CommandIcon(icon)));
    QObject::connect(a, &QAction::triggered, owner,
                     [owner, handler] { Guarded({}, [&] { (owner->*handler)(); }); });
    return a;
}
