/*
 * Builds the targets once in the constructor; the menu list and the lookup by name both read the
 * same entries.
 */
#include "sendtargets.h"

const QString& CSendTargets::Header()
{
    static const QString text = QStringLiteral("Send to");
    return text;
}

const QString& CSendTargets::PhoneName()
{
    static const QString text = QStringLiteral("Phone");
    return text;
}

const QString& CSendTargets::MusicName()
{
    static const QString text = QStringLiteral("Music folder");
    return text;
}

CSendTargets::CSendTargets(const QString& appPath)
{
    // The order matters: GetPhone takes entry 0 and GetMusic entry 1.
    m_targets.emplace_back(PhoneName(), appPath + QStringLiteral("Phone/"));
    m_targets.emplace_back(MusicName(), appPath + QStringLiteral("Music/"));
}

void CSendTargets::GetTargets(CStringList& list) const
{
    list.append(Header());
    for (const CTargetFolder& target : m_targets)
        list.append(target.GetName());
}

// The pointer leads into m_targets, which no method changes after construction. The header is no
// target, so its text finds nothing.
CTargetFolder* CSendTargets::Find(const QString& name)
{
    for (CTargetFolder& target : m_targets) {
        if (target.GetName() == name)
            return &target;
    }
    return nullptr;
}
