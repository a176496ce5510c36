#include "views/episodenumbering.h"

#include "framework/core/resources.h"
#include "store/episode.h"

#include <QRegularExpression>

namespace {

constexpr UINT IDS_NUMBERING_SEASON_EPISODE = 11870;
constexpr UINT IDS_NUMBERING_EPISODE = 11871;
constexpr UINT IDS_NUMBERING_SEASON = 11872;
constexpr UINT IDS_NUMBERING_TRAILER = 11873;
constexpr UINT IDS_NUMBERING_BONUS = 11874;

// The feed reader keeps seasons of at most nine digits.
constexpr qint64 nMaxSeason = 999999999;

// A number as the feed reader keeps it: at most nine digits, then at most six after a ".".
bool IsEpisodeNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,6})?$"));
    return number.match(text).hasMatch();
}

} // namespace

CEpisodeNumbering::CEpisodeNumbering()
    : m_strSeasonEpisode(LoadResourceString(IDS_NUMBERING_SEASON_EPISODE)),
      m_strEpisode(LoadResourceString(IDS_NUMBERING_EPISODE)),
      m_strSeason(LoadResourceString(IDS_NUMBERING_SEASON)),
      m_strTrailer(LoadResourceString(IDS_NUMBERING_TRAILER)),
      m_strBonus(LoadResourceString(IDS_NUMBERING_BONUS))
{
}

QString CEpisodeNumbering::Text(const CEpisodeFeedInfo& info) const
{
    const QString season = info.nSeason > 0 && info.nSeason <= nMaxSeason ? QString::number(info.nSeason) : QString();
    const QString number = IsEpisodeNumber(info.strEpisodeNumber) ? info.strEpisodeNumber : QString();
    // Both parts are digits only, so neither can hold a place marker of the other. A host
    // without the text shows that part not at all (QString::arg would warn at every paint).
    const auto format = [](const QString& pattern, auto... args) {
        return pattern.isEmpty() ? QString() : pattern.arg(args...);
    };
    QString text;
    if (!season.isEmpty() && !number.isEmpty())
        text = format(m_strSeasonEpisode, season, number);
    else if (!number.isEmpty())
        text = format(m_strEpisode, number);
    else if (!season.isEmpty())
        text = format(m_strSeason, season);

    const QString type = info.strEpisodeType.trimmed();
    const QString& mark = type.compare(u"trailer", Qt::CaseInsensitive) == 0 ? m_strTrailer
                          : type.compare(u"bonus", Qt::CaseInsensitive) == 0 ? m_strBonus
                                                                             : QString();
    if (mark.isEmpty())
        return text;
    return text.isEmpty() ? mark : text + u' ' + mark;
}
