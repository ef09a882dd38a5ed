/*
 * Keeps an INI file in memory as a preamble plus an ordered list of sections, each holding its
 * trimmed non-blank lines. The constructor parses the file once. Reads and writes then work on
 * those lines through findSection() and findKey(), both case-insensitive. Nothing reaches disk
 * until updateFile() writes the whole of toBytes().
 */
#include "mvinifile.h"

#include "mvtext.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

TMVIniFile::TMVIniFile(const QString &fileName) : mFileName(fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = f.readAll();
    // A UTF-8 byte order mark is dropped, and the file is written back without one.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // Bytes that are not valid UTF-8 are read again as Latin-1, and mLatin1 makes toBytes() write
    // them back in that form.
    if (utf8.hasError()) {
        mLatin1 = true;
        text = QString::fromLatin1(bytes);
    }
    Section *current = nullptr;
    for (const QString &raw : mv::SplitLines(text)) {
        // Blank lines of the file are dropped; toBytes() puts back only a blank line before each
        // section.
        const QString line = mv::Trim(raw);
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = mv::Trim(line.mid(1, line.size() - 2));
            // A section name seen a second time, in any letter case, continues the first one, so
            // its lines join that section and are written once.
            current = findSection(name);
            if (!current) {
                mSections.append(Section{name, {}});
                current = &mSections.last();
            }
            continue;
        }
        if (current)
            current->lines.append(line);
        else
            mPreamble.append(line);
    }
}

TMVIniFile::Section *TMVIniFile::findSection(const QString &name)
{
    for (Section &s : mSections) {
        if (mv::SameText(s.name, name))
            return &s;
    }
    return nullptr;
}

const TMVIniFile::Section *TMVIniFile::findSection(const QString &name) const
{
    return const_cast<TMVIniFile *>(this)->findSection(name);
}

int TMVIniFile::findKey(const Section &s, const QString &key)
{
    for (int i = 0; i < s.lines.size(); ++i) {
        const QString &line = s.lines.at(i);
        if (line.startsWith(QLatin1Char(';')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // Comments and lines without '=' are skipped. The key is the trimmed text before the first
        // '=', so " Name = x" matches name, and the first matching line wins.
        if (mv::SameText(mv::Trim(line.left(eq)), key))
            return i;
    }
    return -1;
}

QStringList TMVIniFile::sections() const
{
    QStringList out;
    for (const Section &s : mSections)
        out.append(s.name);
    return out;
}

bool TMVIniFile::sectionExists(const QString &section) const
{
    return findSection(section) != nullptr;
}

QStringList TMVIniFile::keys(const QString &section) const
{
    QStringList out;
    if (const Section *s = findSection(section)) {
        for (const QString &line : s->lines) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq >= 0 && !line.startsWith(QLatin1Char(';')))
                out.append(mv::Trim(line.left(eq)));
        }
    }
    return out;
}

bool TMVIniFile::valueExists(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    return s && findKey(*s, key) >= 0;
}

QString TMVIniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const Section *s = findSection(section);
    if (!s)
        return def;
    const int i = findKey(*s, key);
    if (i < 0)
        return def;
    const QString &line = s->lines.at(i);
    // The value is everything after the first '=', trimmed: "Path = a=b" gives a=b.
    return mv::Trim(line.mid(line.indexOf(QLatin1Char('=')) + 1));
}

void TMVIniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    Section *s = findSection(section);
    if (!s) {
        mSections.append(Section{section, {}});
        s = &mSections.last();
    }
    const QString line = key + QLatin1Char('=') + value;
    const int i = findKey(*s, key);
    // An existing key line is replaced in place, so comments and order stay. A new key goes to the
    // end of its section, and a new section to the end of the file. Only the first of duplicate
    // keys changes.
    if (i >= 0)
        s->lines[i] = line;
    else
        s->lines.append(line);
}

void TMVIniFile::eraseSection(const QString &section)
{
    for (qsizetype i = 0; i < mSections.size(); ++i) {
        if (mv::SameText(mSections.at(i).name, section)) {
            mSections.removeAt(i);
            return;
        }
    }
}

QByteArray TMVIniFile::toBytes() const
{
    QString text;
    for (const QString &line : mPreamble)
        text += line + QStringLiteral("\r\n");
    for (qsizetype i = 0; i < mSections.size(); ++i) {
        // With no preamble and sections A and B, the text is [A] and its lines, a blank line, then
        // [B] and its lines.
        if (i > 0 || !mPreamble.isEmpty())
            text += QStringLiteral("\r\n");
        text += QLatin1Char('[') + mSections.at(i).name + QStringLiteral("]\r\n");
        for (const QString &line : mSections.at(i).lines)
            text += line + QStringLiteral("\r\n");
    }
    // In Latin-1 form, characters outside Latin-1 come out as question marks.
    return mLatin1 ? text.toLatin1() : text.toUtf8();
}

bool TMVIniFile::updateFile() const
{
    // Written through a temporary file so that a failed write never leaves half a file.
    QSaveFile f(mFileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = toBytes();
    // A short write cancels the save, so the old file is never replaced by a partial one. commit()
    // itself returns false when the new file cannot be put in place.
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}
