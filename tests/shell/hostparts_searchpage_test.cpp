// The Search part of Preferences: it shows and writes the [Search] settings, refuses a
// directory address that is not http or https with a host, and keeps the Podcast Index
// secret in the secret store (a fake here), never in the settings file nor in a field.
#include "preferencesdlg.h"
#include "searchpage.h"

#include "directory/directorysearch.h"
#include "ui/panelfixture.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <map>

namespace {

// Drives the settings page through its widgets and checks what reaches the profile and the secret
// store. SetUp replaces the store with three lambdas over the map m_kept, and TearDown removes
// them. A test finds fields by object name, types into them, calls Problem or Save, then compares
// the settings read back, the ini file, m_kept or a second page built from what was saved. Nothing
// is stored until Save is called.
class SearchPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The callbacks go by position: look up, keep, forget. They capture this, so they must not
        // stay installed after the fixture is gone.
        CSearchPage::SetSecretStoreForTests(
            {[this](const QString& key, QString* pWhere) {
                 // pWhere is filled on a miss too; its text for a hit turns up in the page's
                 // status label.
                 const auto found = m_kept.find(key);
                 *pWhere = found != m_kept.end() ? QStringLiteral("secret service") : QStringLiteral("none kept");
                 return found != m_kept.end() ? found->second : QString();
             },
             [this](const QString& key, const QString& secret, QString* pError) {
                 // A refused write leaves m_kept as it was and gives its reason through pError.
                 if (!m_bStoreAnswers)
                     *pError = QStringLiteral("no secret service runs");
                 else
                     m_kept[key] = secret;
                 return m_bStoreAnswers;
             },
             [this](const QString& key, QString*) {
                 // Erasing an unknown key does nothing and still succeeds. m_bStoreAnswers is not
                 // consulted, so forgetting works even while writes fail.
                 m_kept.erase(key);
                 return true;
             }});
    }
    void TearDown() override { CSearchPage::SetSecretStoreForTests({}); }

    // Searches all descendants and gives null when none of type T has the name, so name and widget
    // type must both match.
    template <typename T> static T* Field(QWidget& page, const char* name)
    {
        return page.findChild<T*>(QLatin1String(name));
    }
    // A file that cannot be opened reads as empty bytes.
    QByteArray IniFile() const
    {
        QFile ini(m_env.Home() + QStringLiteral("/mediahost.ini"));
        return ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray();
    }

    CPanelEnvironment m_env;
    // Podcast Index key to its secret, as the store would hold them.
    std::map<QString, QString> m_kept;
    bool m_bStoreAnswers = true;
};

} // namespace

TEST_F(SearchPageTest, DirectoryAddressesAreCheckedAndAnEmptyOneIsTheDefault)
{
    // A null stored has two meanings: with text in input the address is refused, with an empty
    // input it is accepted and the default applies. The second case loses its outer spaces but
    // keeps its trailing slash.
    const struct {
        const char* input;
        const char* stored; // what the search then uses; nullptr: refused
    } cases[] = {
        {"https://mygpo.example.org", "https://mygpo.example.org"},
        {" http://127.0.0.1:8080/dir/ ", "http://127.0.0.1:8080/dir/"},
        {"", nullptr}, // the default, checked per field below
        {"ftp://mygpo.example.org", nullptr},
        {"https://", nullptr},
        {"mygpo.example.org", nullptr},
        {"http://my gpo.example", nullptr},
    };
    // Member pointers tie each field to the setting it must end up in, so the same seven cases run
    // for each of the three fields.
    const std::pair<const char*, QString CDirectorySettings::*> fields[] = {
        {CSearchPage::kItunesUrlName, &CDirectorySettings::strItunesUrl},
        {CSearchPage::kGpodderUrlName, &CDirectorySettings::strGpodderUrl},
        {CSearchPage::kPodcastIndexUrlName, &CDirectorySettings::strPodcastIndexUrl},
    };
    const CDirectorySettings defaults;
    for (const auto& [name, member] : fields) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + " <" + c.input + ">");
            CSearchPage page;
            Field<QLineEdit>(page, name)->setText(QString::fromUtf8(c.input));
            const QString problem = page.Problem();
            if (!c.stored && *c.input) {
                EXPECT_TRUE(problem.contains(QLatin1String("must be an http:// or https:// address with a host")))
                    << problem.toStdString();
                continue;
            }
            ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
            EXPECT_TRUE(page.Save().isEmpty());
            const QString expected = c.stored ? QString::fromUtf8(c.stored) : defaults.*member;
            EXPECT_EQ(ReadDirectorySettings().*member, expected);
            // A new page shows what was saved. For the default that is an empty field, not the
            // default address.
            CSearchPage shown;
            EXPECT_EQ(Field<QLineEdit>(shown, name)->text(), QString::fromUtf8(c.stored ? c.stored : ""));
        }
    }
}

TEST_F(SearchPageTest, TheCheckBoxesChooseTheDirectoriesAndPodcastIndexNeedsKeyAndSecret)
{
    {
        CSearchPage page;
        // Chosen by default, but not offered without a key and its secret.
        auto* podcastIndex = Field<QCheckBox>(page, CSearchPage::kPodcastIndexName);
        // Being chosen and being available are separate: the box stays ticked while it is
        // disabled.
        EXPECT_TRUE(podcastIndex->isChecked());
        EXPECT_FALSE(podcastIndex->isEnabled());
        Field<QLineEdit>(page, CSearchPage::kKeyName)->setText(QStringLiteral("KEY1"));
        EXPECT_FALSE(podcastIndex->isEnabled());
        Field<QLineEdit>(page, CSearchPage::kSecretName)->setText(QStringLiteral("s3cret"));
        // A secret that is only typed, not yet saved, is enough to enable the box.
        EXPECT_TRUE(podcastIndex->isEnabled());
        Field<QCheckBox>(page, CSearchPage::kItunesName)->setChecked(false);
        EXPECT_TRUE(page.Save().isEmpty());
    }
    // The ticked directories are joined with commas; unticking iTunes leaves the other two.
    EXPECT_EQ(m_env.Profile().GetProfileString(SECTION_SEARCH, ENTRY_DIRECTORIES), QStringLiteral("gpodder,podcastindex"));
    {
        CSearchPage page;
        EXPECT_FALSE(Field<QCheckBox>(page, CSearchPage::kItunesName)->isChecked());
        // Nothing is typed here: the key comes from the profile and its secret from the fake
        // store, both left by the first page's Save.
        EXPECT_TRUE(Field<QCheckBox>(page, CSearchPage::kPodcastIndexName)->isEnabled());
        Field<QCheckBox>(page, CSearchPage::kGpodderName)->setChecked(false);
        Field<QCheckBox>(page, CSearchPage::kPodcastIndexName)->setChecked(false);
        EXPECT_TRUE(page.Save().isEmpty());
    }
    // None chosen stays none, not the default of all three.
    EXPECT_TRUE(ReadDirectorySettings().directories.empty());
    // An empty saved list must differ from a missing entry, which ticked the Podcast Index box at
    // the start of this test.
    CSearchPage page;
    for (const char* name : {CSearchPage::kItunesName, CSearchPage::kGpodderName, CSearchPage::kPodcastIndexName})
        EXPECT_FALSE(Field<QCheckBox>(page, name)->isChecked()) << name;
}

TEST_F(SearchPageTest, TheSecretGoesToTheStoreNeverToTheSettingsAndCanBeForgotten)
{
    const QString secret = QStringLiteral("Pi$ecret^987");
    {
        CSearchPage page;
        Field<QLineEdit>(page, CSearchPage::kKeyName)->setText(QStringLiteral("KEY1"));
        Field<QLineEdit>(page, CSearchPage::kSecretName)->setText(secret);
        EXPECT_TRUE(page.Save().isEmpty());
    }
    EXPECT_EQ(m_kept, (std::map<QString, QString>{{QStringLiteral("KEY1"), secret}}));
    EXPECT_EQ(m_env.Profile().GetProfileString(SECTION_SEARCH, ENTRY_PODCAST_INDEX_KEY), QStringLiteral("KEY1"));
    // Searches the bytes of the whole file, so the secret would be found under whatever section or
    // entry it was written.
    EXPECT_FALSE(IniFile().contains(secret.toUtf8()));

    // Shown again as kept, never as itself.
    auto page = std::make_unique<CSearchPage>();
    // Covers every line edit on the page, so the secret cannot turn up in some other field either.
    for (const QLineEdit* edit : page->findChildren<QLineEdit*>())
        EXPECT_NE(edit->text(), secret) << edit->objectName().toStdString();
    auto* status = Field<QLabel>(*page, CSearchPage::kSecretStatusName);
    auto* forget = Field<QPushButton>(*page, CSearchPage::kForgetName);
    EXPECT_EQ(status->text(), QStringLiteral("A secret for this key is kept in the secret service."));
    EXPECT_TRUE(Field<QCheckBox>(*page, CSearchPage::kPodcastIndexName)->isEnabled());
    ASSERT_TRUE(forget->isEnabled());

    // Forgotten when the dialog's entries are written.
    forget->click();
    EXPECT_EQ(status->text(), QStringLiteral("The secret will be forgotten when you press OK."));
    EXPECT_FALSE(Field<QCheckBox>(*page, CSearchPage::kPodcastIndexName)->isEnabled());
    // The click only marks the secret for forgetting; the store still holds it until Save runs.
    EXPECT_EQ(m_kept.size(), 1u);
    EXPECT_TRUE(page->Save().isEmpty());
    EXPECT_TRUE(m_kept.empty());
    // The same page refreshes its label and button after Save, without being rebuilt.
    EXPECT_EQ(status->text(), QStringLiteral("No secret is kept for this key."));
    EXPECT_FALSE(forget->isEnabled());

    // A new key takes the new secret; the old key's is not left behind.
    Field<QLineEdit>(*page, CSearchPage::kSecretName)->setText(QStringLiteral("first"));
    EXPECT_TRUE(page->Save().isEmpty());
    // Key and secret change together. Save has to store the secret under KEY2 and also erase the
    // entry under KEY1, or the map would hold two.
    Field<QLineEdit>(*page, CSearchPage::kKeyName)->setText(QStringLiteral("KEY2"));
    Field<QLineEdit>(*page, CSearchPage::kSecretName)->setText(QStringLiteral("second"));
    EXPECT_TRUE(page->Save().isEmpty());
    EXPECT_EQ(m_kept, (std::map<QString, QString>{{QStringLiteral("KEY2"), QStringLiteral("second")}}));

    // A store that does not answer says so and where else the secret can come from; the
    // settings file does not get it instead.
    m_bStoreAnswers = false;
    Field<QLineEdit>(*page, CSearchPage::kSecretName)->setText(secret);
    const QString problem = page->Save();
    EXPECT_TRUE(problem.contains(QLatin1String("MEDIAHOST_PODCASTINDEX_SECRET"))) << problem.toStdString();
    // The message is meant to be shown to the user, so it must not quote the secret it failed to
    // keep.
    EXPECT_FALSE(problem.contains(secret));
    // Destroying the page first means the file is checked after its destructor has run as well.
    page.reset();
    EXPECT_FALSE(IniFile().contains(secret.toUtf8()));

    // Preferences holds the page.
    CPreferencesDlg dlg;
    // findChild gives null if the dialog was built without the page's group box.
    EXPECT_NE(dlg.findChild<QGroupBox*>(QLatin1String(CSearchPage::kPageName)), nullptr);
}
