// Reading a browsed row's values where they lie, for loops over many thousands of rows:
// the same results as asString and asInteger without their temporary QVariants.
#include "mvdataset_p.h"

namespace {

// The current row's cell when the dataset is browsing one (not editing: then the edit
// buffer holds the values), else null.
const mvds::Cell *browsedCell(const TMVDataSet::Impl &d, int index)
{
    if (d.active && d.state == TDataSetState::dsBrowse && d.cur)
        return &d.cur->values[index];
    return nullptr;
}

} // namespace

void TField::appendString(QString &out) const
{
    const TMVDataSet::Impl &d = *mOwner->d;
    const mvds::Cell *c = browsedCell(d, mIndex);
    if (c && mvds::KindOf(d.defs[mIndex].dataType) == mvds::TValueKind::vkText) {
        switch (c->tag()) {
        case mvds::Cell::Null:
            return;
        case mvds::Cell::Ascii:
            out.append(QLatin1StringView(c->asciiChars(), c->asciiSize()));
            return;
        case mvds::Cell::Utf8:
            out.append(QString::fromUtf8(c->asciiChars(), c->asciiSize()));
            return;
        case mvds::Cell::Text:
            out.append(c->text());
            return;
        default:
            break;
        }
    }
    out.append(asString());
}

bool mvds::PeekText(const TField &f, TTextPeek &out)
{
    const TMVDataSet::Impl &d = TAccess::impl(*f.dataSet());
    const mvds::Cell *c = browsedCell(d, f.index());
    if (!c || mvds::KindOf(d.defs[f.index()].dataType) != mvds::TValueKind::vkText)
        return false;
    switch (c->tag()) {
    case mvds::Cell::Null:
        out = mvds::TTextPeek{};
        return true;
    case mvds::Cell::Ascii:
        out = mvds::TTextPeek{c->asciiChars(), nullptr, c->asciiSize()};
        return true;
    case mvds::Cell::Text: {
        const QString &t = c->sharedText();
        out = mvds::TTextPeek{nullptr, t.constData(), t.size()};
        return true;
    }
    default:
        return false;
    }
}

QString TField::JoinedText(const TField &first, QChar separator, const TField &second)
{
    mvds::TTextPeek a, b;
    if (mvds::PeekText(first, a) && mvds::PeekText(second, b)) {
        QString line(a.size + 1 + b.size, Qt::Uninitialized);
        QChar *out = a.copyTo(line.data());
        *out++ = separator;
        b.copyTo(out);
        return line;
    }
    // A value that needs converting: put together, then kept at its size (code frames hold
    // many thousands of lines).
    QString line;
    first.appendString(line);
    line += separator;
    second.appendString(line);
    if (line.capacity() > line.size())
        line.squeeze();
    return line;
}

bool TField::readInteger(int &value) const
{
    const TMVDataSet::Impl &d = *mOwner->d;
    const mvds::Cell *c = browsedCell(d, mIndex);
    if (c && mvds::KindOf(d.defs[mIndex].dataType) == mvds::TValueKind::vkInt) {
        if (c->tag() == mvds::Cell::Null) {
            value = 0;
            return false;
        }
        if (c->tag() == mvds::Cell::Int) {
            value = c->toInt();
            return true;
        }
    }
    if (isNull()) {
        value = 0;
        return false;
    }
    value = asInteger();
    return true;
}
