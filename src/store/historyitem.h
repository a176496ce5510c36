// A podcast that was once subscribed, kept so that its address can be found again.
#pragma once

#include "framework/core/object.h"
#include "framework/core/timeutil.h"

#include <QString>
#include <map>
#include <memory>

struct CRuntimeClass;

class CHistoryItem : public CObject {
public:
    static constexpr const char* kClassName = "CHistoryItem";
    static constexpr int kSchema = 0;

    // The registered class that archives create by name.
    static const CRuntimeClass* GetThisClass();
    const char* GetRuntimeClassName() const override { return kClassName; }
    void Serialize(CArchive& ar) override;

    QString m_strUrl;
    QString m_strTitle;
    QString m_strDescription;
    CTimeValue m_timeAdded = 0;
};

// Feed address (exact text) -> owned history item.
using CHistoryMap = std::map<QString, std::unique_ptr<CHistoryItem>>;
