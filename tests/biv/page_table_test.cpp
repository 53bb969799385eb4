// BIV's page-table resource: its layouts, name variations and editor entries against the
// control table (the form and what every module's page table shares: tests/modules).

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/biv/biv_controls.h"
#include "plugins/biv/cvdoubler_process.h"
#include "tests/support/page_table_form.h"

namespace {

using namespace biv;
using page_table_test::Element;
using page_table_test::FormChecker;

// Takes a 1-based control index, so index 1 reads row 0 of the control table. Only real control
// indexes may be passed: Names turns 0 into an empty place before it calls here. The long name is
// the text before the first '\n' of the row's names; with no newline, find returns npos and substr
// keeps the whole string.
std::string LongName(std::int32_t index)
{
    const std::string names = CVDoublerProcess::Controls().Rows()[static_cast<std::size_t>(index - 1)].names;
    return names.substr(0, names.find('\n'));
}

// Reads the file in binary, so its bytes are compared as written. A file that cannot be opened
// gives an empty string, which the test rejects at once.
std::string ReadFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

using Page = std::vector<std::string>;

// Pages of control indexes, 0 for an empty place.
Page Names(std::initializer_list<std::int32_t> indexes)
{
    // Each place holds the long name of the control shown there, or a single space for an empty
    // place, so the page compares directly with the ids of a page table.
    Page page;
    for (const std::int32_t index : indexes)
        page.push_back(index == 0 ? " " : LongName(index));
    return page;
}

TEST(PageTable, FormAndContent)
{
    const std::string bytes = ReadFile(BIV_PAGE_TABLE);
    ASSERT_FALSE(bytes.empty());
    FormChecker checker(bytes);
    ASSERT_TRUE(checker.root);
    const Element& root = *checker.root;
    EXPECT_EQ(root.name, "PageTables");
    EXPECT_EQ(root.attributes, "vers='0.0.0.2'");
    // The root holds three parts in a fixed order, and the checks below reach them by position:
    // the layouts, the short-name variations, then the editor entries.
    ASSERT_EQ(root.children.size(), 3u);

    // The three real-time types, then one layout of seven page tables.
    const Element& layouts = *root.children[0];
    ASSERT_EQ(layouts.children.size(), 4u);
    // The arrows stay escaped as "-&gt;" because the element text is compared exactly as it stands
    // in the file.
    const char* plugins[][2] = {{"MSRT", "1 -&gt; 2"}, {"StRT", "2 -&gt; 2"}, {"tmNR", "1 -&gt; 1"}};
    for (std::size_t i = 0; i < 3; ++i) {
        const Element& plugin = *layouts.children[i];
        EXPECT_EQ(plugin.name, "Plugin");
        EXPECT_EQ(plugin.attributes, std::string("manID='Vltr' prodID='ROva' plugID='") + plugins[i][0] + "'");
        ASSERT_EQ(plugin.children.size(), 2u);
        EXPECT_EQ(plugin.children[0]->text, std::string("ORMA BIV ") + plugins[i][1] + " by Veltran Audio Technologies");
        EXPECT_EQ(plugin.children[1]->text, "PageTable 1");
    }
    // The fourth child, after the three plugin entries, is the single layout that all three name
    // as "PageTable 1".
    const Element& layout = *layouts.children[3];
    EXPECT_EQ(layout.attributes, "name='PageTable 1'");

    struct Table {
        const char* type;
        const char* size;
        std::vector<Page> pages;
    };
    // PgTL shows one control per page: ten pages for controls 1 to 10.
    std::vector<Page> single;
    for (const std::int32_t index : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})
        single.push_back(Names({index}));
    const Page eight = Names({1, 2, 3, 4, 5, 6, 7, 8});
    Page eightAndRange = eight;
    eightAndRange.push_back(LongName(kVocalRange));
    eightAndRange.push_back(" ");
    // Pages list their places in order, and 0 leaves a place empty. For example, MkTL's first page
    // has four empty places, then controls 1 to 4. The pgsz text is checked as written and need
    // not match the places listed: FrTL gives 24 and lists 10.
    const std::vector<Table> tables = {
        {"PgTL", "1", single},
        {"MkTL", "8", {Names({0, 0, 0, 0, 1, 2, 3, 4}), Names({0, 0, 0, 0, 5, 6, 7, 8}), Names({0, 0, 0, 0, 9})}},
        {"PcTL", "16", {eight, Names({9, 0})}},
        {"FrTL", "24", {eightAndRange}},
        {"HgTL", "8", {eight, Names({9, 0})}},
        {"BkCS", "12", {Names({0, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 10}), Names({0, 9, 8, 7, 6, 5, 0, 0, 0, 0, 0, 0})}},
        {"BkSF", "16", {Names({0, 1, 2, 3, 4, 0, 0, 0, 10}), Names({5, 6, 7, 8, 0, 9})}},
    };
    ASSERT_EQ(layout.children.size(), tables.size());
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const Element& table = *layout.children[t];
        SCOPED_TRACE(tables[t].type);
        EXPECT_EQ(table.attributes, std::string("type='") + tables[t].type + "' pgsz='" + tables[t].size + "'");
        ASSERT_EQ(table.children.size(), tables[t].pages.size());
        for (std::size_t p = 0; p < table.children.size(); ++p) {
            // Pages are numbered from 1.
            EXPECT_EQ(table.children[p]->attributes, "num='" + std::to_string(p + 1) + "'");
            Page ids;
            for (const auto& id : table.children[p]->children)
                ids.push_back(id->text);
            EXPECT_EQ(ids, tables[t].pages[p]) << "page " << p + 1;
        }
    }

    // The short names, one control each, in byte order of the long names.
    const std::vector<std::pair<std::int32_t, std::vector<std::pair<std::string, std::string>>>> variations = {
        {kDoubleLevel, {{"1", "Dbl"}, {"6", "DblLvl"}}},
        {kInputPan, {{"1", "IPn"}, {"4", "IPan"}}},
        {kMasterBypass, {{"1", "Bypass"}}},
        {kOriginalLevel, {{"1", "Org"}, {"6", "OrgLvl"}}},
        {kOutputPan, {{"1", "OPn"}, {"4", "OPan"}}},
        {kPitchVariation, {{"1", "Ptc"}, {"5", "Pitch"}}},
        {kTimingVariation, {{"1", "Tim"}, {"6", "Timing"}}},
        {kVibratoVariation, {{"1", "Vib"}, {"7", "Vibrato"}}},
        {kTimbre, {{"1", "Tmb"}, {"5", "Tmbre"}}},
        {kVocalRange, {{"1", "Vo"}, {"3", "VRg"}, {"7", "VocRnge"}}},
    };
    // Entries must come in the same order as `variations`, and each must name its own control.
    const Element& names = *root.children[1];
    ASSERT_EQ(names.children.size(), variations.size());
    std::vector<std::string> order;
    for (std::size_t i = 0; i < variations.size(); ++i) {
        const Element& control = *names.children[i];
        EXPECT_EQ(control.Attribute("ID"), LongName(variations[i].first));
        order.push_back(control.Attribute("ID"));
        ASSERT_EQ(control.children.size(), variations[i].second.size()) << control.Attribute("ID");
        for (std::size_t n = 0; n < control.children.size(); ++n) {
            EXPECT_EQ(control.children[n]->attributes, "typ='PgTL' sz='" + variations[i].second[n].first + "'");
            EXPECT_EQ(control.children[n]->text, variations[i].second[n].second);
        }
    }
    // std::string compares by char_traits, which is byte order. An entry out of place fails here
    // even when it matches its own row above.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));

    // The editor: the three real-time types' menu texts and the two discrete controls.
    const Element& editor = *root.children[2];
    EXPECT_EQ(editor.attributes, "vers='1.2.0.1'");
    ASSERT_EQ(editor.children.size(), 2u);
    const Element& list = *editor.children[0];
    ASSERT_EQ(list.children.size(), 2u);
    EXPECT_EQ(list.children[0]->name, "TDM");
    // The TDM entry must be empty, with no children and no text.
    EXPECT_TRUE(list.children[0]->children.empty() && !list.children[0]->hasText);
    const char* menus[][2] = {{"StRT", "RTAS: ORMA BIV, 2 in X 2 out"},
                              {"tmNR", "RTAS: ORMA BIV, 1 in X 1 out"},
                              {"MSRT", "RTAS: ORMA BIV, 1 in X 2 out"}};
    // The menu order (StRT, tmNR, MSRT) differs from the order of the layouts, so each id is
    // paired with its own text.
    const auto ids = list.children[1]->Children("PluginID");
    ASSERT_EQ(ids.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ids[i]->attributes, std::string("manID='Vltr' prodID='ROva' plugID='") + menus[i][0] + "'");
        ASSERT_EQ(ids[i]->children.size(), 1u);
        EXPECT_EQ(ids[i]->children[0]->text, menus[i][1]);
    }
    std::vector<std::string> discrete;
    for (const auto& id : editor.children[1]->children)
        discrete.push_back(id->text);
    // Only the two discrete controls are listed, bypass first.
    EXPECT_EQ(discrete, (std::vector<std::string>{LongName(kMasterBypass), LongName(kVocalRange)}));
}

} // namespace
