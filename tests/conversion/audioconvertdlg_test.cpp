// The options dialog: its entries from the host's strings, the preselection, and the format
// and bit rate an OK leaves.
#include "conversiontestutil.h"

#include "conversion/audioconvertdlg.h"

#include <QComboBox>

namespace {

using convtest::CConversionTest;

QStringList Entries(CComboBox& combo)
{
    QStringList entries;
    for (int i = 0; i < combo.GetCount(); ++i)
        entries << combo.GetLBText(i);
    return entries;
}

class AudioConvertDlg : public CConversionTest {};

TEST_F(AudioConvertDlg, EntriesFromTheHostsStringsWithTheFirstPreselected)
{
    CAudioConvertDlg dlg;
    bool bChecked = false;
    m_seam.m_dialogScripts.push_back([&](CDialog& shown) {
        auto& d = static_cast<CAudioConvertDlg&>(shown);
        EXPECT_EQ(Entries(d.m_comboFormat), (QStringList{"AAC (.aac)", "M4A (.m4a)"}));
        EXPECT_EQ(Entries(d.m_comboBitrate), (QStringList{"96 kbps", "128 kbps", "192 kbps"}));
        EXPECT_EQ(d.m_comboFormat.GetCurSel(), 0);
        EXPECT_EQ(d.m_comboBitrate.GetCurSel(), 0);
        // Lists to choose from, so an index is always selected.
        EXPECT_FALSE(d.m_comboFormat.GetComboBox()->isEditable());
        EXPECT_FALSE(d.m_comboBitrate.GetComboBox()->isEditable());
        bChecked = true;
        ClickDlgButton(shown, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(bChecked);
    EXPECT_EQ(m_seam.m_dialogsShown, std::vector<UINT>{11574});
}

TEST_F(AudioConvertDlg, OkTurnsTheSelectionIntoFormatAndBitrate)
{
    const struct {
        int nFormatIndex;
        int nBitrateIndex;
        int nFormat;
        int nBitrate;
    } cases[] = {
        {0, 0, CONVERT_FORMAT_AAC, 96},
        {1, 1, CONVERT_FORMAT_M4A, 128},
        {1, 2, CONVERT_FORMAT_M4A, 192},
        {0, 2, CONVERT_FORMAT_AAC, 192},
        {-1, -1, CONVERT_FORMAT_AAC, 96},  // no selection leaves the preselected choice
    };
    for (const auto& c : cases) {
        CAudioConvertDlg dlg;
        m_seam.m_dialogScripts.push_back([&](CDialog& shown) {
            auto& d = static_cast<CAudioConvertDlg&>(shown);
            // As the user picks an entry.
            d.m_comboFormat.GetComboBox()->setCurrentIndex(c.nFormatIndex);
            d.m_comboBitrate.GetComboBox()->setCurrentIndex(c.nBitrateIndex);
            ClickDlgButton(shown, IDOK);
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_nFormat, c.nFormat) << c.nFormatIndex;
        EXPECT_EQ(dlg.m_nBitrate, c.nBitrate) << c.nBitrateIndex;
    }
}

// Other texts of the two strings: every piece is an entry, an empty one too, and an entry
// beyond the known ones leaves the member as it was.
TEST_F(AudioConvertDlg, EveryPieceIsAnEntryAndUnknownEntriesChangeNothing)
{
    // A module in front of the host's with other texts of the two strings (the chain reads
    // a module's strings when it is added).
    QTemporaryDir module;
    ASSERT_TRUE(convtest::WriteBytes(module.filePath(QStringLiteral("strings.json")),
                                     R"({"11649": "A;;B", "11650": "only"})"));
    AfxAddResourceModule(module.path(), true);
    struct CRemoveModule {
        QString strPath;
        ~CRemoveModule() { AfxRemoveResourceModule(strPath); }
    } removeModule{module.path()};
    const struct {
        int nFormatIndex;
        int nFormat;
    } cases[] = {{0, CONVERT_FORMAT_AAC}, {1, CONVERT_FORMAT_M4A}, {2, 7}};
    for (const auto& c : cases) {
        CAudioConvertDlg dlg;
        dlg.m_nFormat = 7;
        dlg.m_nBitrate = 5;
        m_seam.m_dialogScripts.push_back([&](CDialog& shown) {
            auto& d = static_cast<CAudioConvertDlg&>(shown);
            EXPECT_EQ(Entries(d.m_comboFormat), (QStringList{"A", "", "B"}));
            EXPECT_EQ(Entries(d.m_comboBitrate), QStringList{"only"});
            d.m_comboFormat.SetCurSel(c.nFormatIndex);
            ClickDlgButton(shown, IDOK);
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_nFormat, c.nFormat) << c.nFormatIndex;
        EXPECT_EQ(dlg.m_nBitrate, 96);
    }
}

TEST_F(AudioConvertDlg, CancelKeepsTheMembers)
{
    CAudioConvertDlg dlg;
    dlg.m_nFormat = CONVERT_FORMAT_M4A;
    dlg.m_nBitrate = 192;
    m_seam.m_dialogScripts.push_back([](CDialog& shown) {
        static_cast<CAudioConvertDlg&>(shown).m_comboBitrate.SetCurSel(0);
        ClickDlgButton(shown, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_nFormat, CONVERT_FORMAT_M4A);
    EXPECT_EQ(dlg.m_nBitrate, 192);
}

} // namespace
