/*
 * Maps question kinds and command names to SVG glyphs in the ":/icons/" resource, and kinds to
 * display names. Each icon lookup builds a resource path and goes through cachedIcon. cachedIcon
 * first makes sure the resource is registered, then hands back one shared QIcon per path.
 */
#include "mvkindicons.h"

#include "sunit_5_names.h"
#include "uquestion_5_kindcodes.h"

#include <QFile>
#include <QHash>

// The resource lives in this static library: registering it here makes sure the linker
// keeps it for every program that shows an icon. (Q_INIT_RESOURCE may not stand inside a
// namespace.)
static void initIconResource()
{
    Q_INIT_RESOURCE(icons);
}

namespace {

// Registers the resource once per process: the static's initialiser runs on the first call only,
// and later calls just read the flag.
void ensureResource()
{
    static const bool done = [] {
        initIconResource();
        return true;
    }();
    (void)done;
}

// Kinds without a glyph of their own fall to "neutral". Some kinds share a glyph: the three grid
// kinds share "grid", and qkTradeOff shares "tradeoff" with qkAHP.
QString glyphOf(int image)
{
    switch (image) {
    case qkTextDisplay:
        return QStringLiteral("display");
    case qkChoice:
        return QStringLiteral("choice");
    case qkMultipleChoice:
        return QStringLiteral("multichoice");
    case qkInteger:
        return QStringLiteral("numeric");
    case qkShortText:
        return QStringLiteral("shorttext");
    case qkConstantSum:
        return QStringLiteral("sum");
    case qkRankOrder:
        return QStringLiteral("rank");
    case qkLongText:
        return QStringLiteral("longtext");
    case qkHorizontalScale:
        return QStringLiteral("scale");
    case qkSlideScale:
        return QStringLiteral("slider");
    case qkBipolarScale:
        return QStringLiteral("bipolar");
    case qkCascade:
        return QStringLiteral("cascade");
    case qkSortChoices:
        return QStringLiteral("sort");
    case qkExclusiveGrid:
    case qkHorizontalGrid:
    case qkVerticalGrid:
        return QStringLiteral("grid");
    case qkVariable:
        return QStringLiteral("variable");
    case qkUserDefinedForm:
        return QStringLiteral("form");
    case qkSkip:
        return QStringLiteral("jump");
    case qkIfBlock:
        return QStringLiteral("ifblock");
    case qkLoopBlock:
        return QStringLiteral("loopblock");
    case qkPageBlock:
        return QStringLiteral("pageblock");
    case qkShareBattery:
        return QStringLiteral("battery");
    case qkSection:
        return QStringLiteral("section");
    case qkBlockEnd:
        return QStringLiteral("blockend");
    case qkQuotaCheck:
        return QStringLiteral("quota");
    case qkTradeOff:
    case qkAHP:
        return QStringLiteral("tradeoff");
    case qkReactionTime:
        return QStringLiteral("timer");
    case qkFile:
        return QStringLiteral("file");
    case qkTel:
        return QStringLiteral("tel");
    case qkEmail:
        return QStringLiteral("email");
    case qkURL:
        return QStringLiteral("url");
    case qkColorPick:
        return QStringLiteral("color");
    case qkDatePick:
        return QStringLiteral("calendar");
    default:
        return QStringLiteral("neutral");
    }
}

// The hash also keeps a null icon when the file is missing, so each path is tested for existence
// only once and later requests return the same QIcon.
QIcon cachedIcon(const QString &path)
{
    ensureResource();
    static QHash<QString, QIcon> cache;
    auto it = cache.find(path);
    if (it == cache.end())
        it = cache.insert(path, QFile::exists(path) ? QIcon(path) : QIcon());
    return *it;
}

} // namespace

// Example: qkChoice gives ":/icons/choice.svg", and an unlisted index gives ":/icons/neutral.svg".
QString KindIconPath(int imageIndex)
{
    return QStringLiteral(":/icons/") + glyphOf(imageIndex) + QStringLiteral(".svg");
}

QIcon KindIcon(int imageIndex)
{
    return cachedIcon(KindIconPath(imageIndex));
}

// Example: "copy" gives ":/icons/copy.svg"; when the resource does not hold that file, the result
// is a null icon.
QIcon CommandIcon(const QString &name)
{
    return cachedIcon(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
}

QString KindDisplayName(int kind)
{
    // A code the name table does not list falls back to "Kind " plus the number, so 42 gives "Kind
    // 42".
    return QuestionKindNames().find(kind).value_or(QStringLiteral("Kind ") + QString::number(kind));
}
