/*
 * Keeps one ordered list of module folders together with each folder's parsed strings, both
 * guarded by a single mutex. Adding a module reads its strings up front, so string lookups work
 * from memory alone, while file lookups probe for the file at each call. In both, the first match
 * in chain order wins.
 */
#include "framework/core/resources.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <mutex>

namespace {

struct Chain {
    std::mutex mutex;
    QStringList modules;
    QHash<QString, QJsonObject> strings; // module -> its strings.json, read once
};

Chain& chain()
{
    static Chain c;
    return c;
}

QJsonObject ReadStrings(const QString& module)
{
    QFile file(module + QStringLiteral("/strings.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Malformed JSON, or a root that is not an object, gives an empty object: the module still
    // joins the chain but supplies no strings.
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

void AfxAddResourceModule(const QString& folder, bool first)
{
    Chain& c = chain();
    std::lock_guard lock(c.mutex);
    // A folder already in the chain keeps its place and its loaded strings, even when first is
    // true.
    if (c.modules.contains(folder))
        return;
    if (first)
        c.modules.prepend(folder);
    else
        c.modules.append(folder);
    c.strings.insert(folder, ReadStrings(folder));
}

void AfxRemoveResourceModule(const QString& folder)
{
    Chain& c = chain();
    std::lock_guard lock(c.mutex);
    c.modules.removeAll(folder);
    c.strings.remove(folder);
}

QStringList AfxGetResourceModules()
{
    Chain& c = chain();
    std::lock_guard lock(c.mutex);
    return c.modules;
}

QString LoadResourceString(UINT id)
{
    Chain& c = chain();
    std::lock_guard lock(c.mutex);
    const QString key = QString::number(id);
    for (const QString& module : c.modules) {
        auto value = c.strings.value(module).value(key);
        // A missing key or a non-string value falls through to the next module, but an empty
        // string counts as found.
        if (value.isString())
            return value.toString();
    }
    return {};
}

QString FindResourceFile(const QString& kind, const QString& name, const QString& suffix)
{
    // Works on a copy of the list, so the mutex is not held during the file checks.
    const QStringList modules = AfxGetResourceModules();
    for (const QString& module : modules) {
        QString path = module + u'/' + kind + u'/' + name + suffix;
        if (QFile::exists(path))
            return path;
    }
    return {};
}
