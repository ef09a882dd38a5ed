#pragma once
// A small settings file in the classic INI form: "[Section]" lines followed by Key=Value
// lines. It keeps everything it read (sections, keys, comments, order) so that writing
// the file back changes nothing that nobody set.
#include <QList>
#include <QString>
#include <QStringList>

class TMVIniFile
{
public:
    // Reads the file when it exists; a missing or unreadable file gives an empty one.
    explicit TMVIniFile(const QString &fileName);

    const QString &fileName() const { return mFileName; }

    QStringList sections() const;
    bool sectionExists(const QString &section) const;
    QStringList keys(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    // Sections and keys compare without regard to (ASCII) letter case.
    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    void writeString(const QString &section, const QString &key, const QString &value);
    void eraseSection(const QString &section);

    // The whole file as it would be written: CR LF after every line, a blank line
    // between sections.
    QByteArray toBytes() const;
    // Writes the file; false when it cannot be written (the old file then stays as is).
    bool updateFile() const;

private:
    struct Section
    {
        QString name;
        QStringList lines; // Key=Value lines and comments, as read
    };
    Section *findSection(const QString &name);
    const Section *findSection(const QString &name) const;
    static int findKey(const Section &s, const QString &key);

    QString mFileName;
    QStringList mPreamble; // lines before the first section
    QList<Section> mSections;
    bool mLatin1 = false; // the file was not UTF-8: write it back the same way
};
