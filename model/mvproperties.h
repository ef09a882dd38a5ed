#pragma once
// Named properties: each class publishes a table of properties (name, type, reader,
// writer) that editors bind to by name at run time. Tables are inherited; names are
// looked up without regard to (ASCII) letter case; a class may register a name that an
// ancestor has already, and the later entry wins. Names are plain strings, so a property
// may be called "None".
#include "mvtext.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

class TPersistent;

// Conversions of the values an editor hands to a writer. Editors may pass typed values or
// the text a user typed: texts are read as the system reads them (integers in decimal,
// Booleans as a number or True/False in any letter case, enumerations by member name
// without regard to letter case or by ordinal); anything else raises EConvertError, so a
// bad entry never writes a made-up value.
int PropVariantToInt(const QVariant &v);
bool PropVariantToBool(const QVariant &v);
int PropVariantToEnum(const QVariant &v, const QStringList &members);

enum class TPropKind { pkInteger, pkString, pkBoolean, pkEnum };

struct TPropInfo
{
    QString name;
    TPropKind kind = TPropKind::pkString;
    QStringList enumNames; // pkEnum: member names, by ordinal
    // Values travel as QVariant: int for integers and enumerations (ordinal), QString,
    // bool.
    std::function<QVariant(const TPersistent &)> read;
    std::function<void(TPersistent &, const QVariant &)> write; // empty: read-only
};

class TPropClass
{
public:
    TPropClass(QString className, const TPropClass *parent)
        : mClassName(std::move(className)), mParent(parent)
    {}

    const QString &className() const { return mClassName; }
    const TPropClass *parent() const { return mParent; }

    TPropClass &add(TPropInfo info)
    {
        mOwn.push_back(std::move(info));
        return *this;
    }
    // Convenience registration with typed accessors of class C.
    template<class C>
    TPropClass &addInt(const QString &name, std::function<int(const C &)> r,
                       std::function<void(C &, int)> w = {})
    {
        return add(makeInfo<C, int>(name, TPropKind::pkInteger, {}, std::move(r), std::move(w)));
    }
    template<class C>
    TPropClass &addString(const QString &name, std::function<QString(const C &)> r,
                          std::function<void(C &, const QString &)> w = {})
    {
        TPropInfo i;
        i.name = name;
        i.kind = TPropKind::pkString;
        i.read = [r](const TPersistent &o) { return QVariant(r(static_cast<const C &>(o))); };
        if (w)
            i.write = [w](TPersistent &o, const QVariant &v) {
                w(static_cast<C &>(o), v.toString());
            };
        return add(std::move(i));
    }
    template<class C>
    TPropClass &addBool(const QString &name, std::function<bool(const C &)> r,
                        std::function<void(C &, bool)> w = {})
    {
        return add(makeInfo<C, bool>(name, TPropKind::pkBoolean, {}, std::move(r), std::move(w)));
    }
    template<class C>
    TPropClass &addEnum(const QString &name, const QStringList &members,
                        std::function<int(const C &)> r, std::function<void(C &, int)> w = {})
    {
        return add(makeInfo<C, int>(name, TPropKind::pkEnum, members, std::move(r), std::move(w)));
    }

    // Case-insensitive lookup: own entries (the last registration of a name wins), then the
    // ancestors'. Null when no class in the chain publishes the name.
    const TPropInfo *find(const QString &name) const
    {
        for (auto it = mOwn.rbegin(); it != mOwn.rend(); ++it)
            if (sameName(it->name, name))
                return &*it;
        return mParent ? mParent->find(name) : nullptr;
    }

    // Every published property once, ancestors' first, in declared order; a name
    // registered again keeps its first position and takes the later entry.
    std::vector<const TPropInfo *> all() const
    {
        std::vector<const TPropInfo *> out;
        if (mParent)
            out = mParent->all();
        for (const TPropInfo &p : mOwn) {
            bool replaced = false;
            for (auto &q : out)
                if (sameName(q->name, p.name)) {
                    q = &p;
                    replaced = true;
                    break;
                }
            if (!replaced)
                out.push_back(&p);
        }
        return out;
    }

    bool inheritsFrom(const TPropClass &other) const
    {
        for (const TPropClass *c = this; c; c = c->mParent)
            if (c == &other)
                return true;
        return false;
    }

    static bool sameName(const QString &a, const QString &b) { return mv::SameText(a, b); }

private:
    template<class C, class T>
    static TPropInfo makeInfo(const QString &name, TPropKind kind, const QStringList &members,
                              std::function<T(const C &)> r, std::function<void(C &, T)> w)
    {
        TPropInfo i;
        i.name = name;
        i.kind = kind;
        i.enumNames = members;
        i.read = [r](const TPersistent &o) {
            return QVariant::fromValue(r(static_cast<const C &>(o)));
        };
        if (w) {
            if constexpr (std::is_same_v<T, bool>)
                i.write = [w](TPersistent &o, const QVariant &v) {
                    w(static_cast<C &>(o), PropVariantToBool(v));
                };
            else if (kind == TPropKind::pkEnum)
                i.write = [w, members](TPersistent &o, const QVariant &v) {
                    w(static_cast<C &>(o), PropVariantToEnum(v, members));
                };
            else
                i.write = [w](TPersistent &o, const QVariant &v) {
                    w(static_cast<C &>(o), PropVariantToInt(v));
                };
        }
        return i;
    }

    QString mClassName;
    const TPropClass *mParent;
    std::vector<TPropInfo> mOwn;
};

// Base of every object whose properties editors bind by name.
class TPersistent
{
public:
    virtual ~TPersistent() = default;
    virtual const TPropClass &propClass() const = 0;

    bool hasProperty(const QString &name) const { return propClass().find(name) != nullptr; }
    // Invalid QVariant when the class does not publish the name.
    QVariant property(const QString &name) const
    {
        const TPropInfo *p = propClass().find(name);
        return p && p->read ? p->read(*this) : QVariant();
    }
    // False (and nothing written) when the name is not published or is read-only.
    bool setProperty(const QString &name, const QVariant &value)
    {
        const TPropInfo *p = propClass().find(name);
        if (!p || !p->write)
            return false;
        p->write(*this, value);
        return true;
    }
};
