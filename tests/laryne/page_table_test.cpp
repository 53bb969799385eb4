// LARYNE's page-table resource: its layouts, name variations and editor entries against the
// control table (the form and what every module's page table shares: tests/modules).

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "plugins/laryne/cvmorph_process.h"
#include "plugins/laryne/laryne_controls.h"
#include "tests/support/page_table_form.h"

namespace {

using page_table_test::Element;
using page_table_test::FormChecker;

// Reads row index - 1 of the control table, so index 1 is row 0, and returns its names text up to
// the first newline; if there is no newline, find gives npos and the whole text comes back.
std::string LongName(std::int32_t index)
{
    const std::string names = laryne::CVMorphProcess::Controls().Rows()[static_cast<std::size_t>(index - 1)].names;
    return names.substr(0, names.find('\n'));
}

// A file that cannot be opened leaves the string stream with nothing read, so the result is empty
// and the ASSERT_FALSE in the test stops there.
std::string ReadFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(PageTable, FormAndContent)
{
    const std::string bytes = ReadFile(LARYNE_PAGE_TABLE);
    ASSERT_FALSE(bytes.empty());
    FormChecker checker(bytes);
    // The parse result is checked before it is dereferenced, so a page table that fails the form
    // check ends the test here.
    ASSERT_TRUE(checker.root);
    const Element& root = *checker.root;
    EXPECT_EQ(root.name, "PageTables");
    EXPECT_EQ(root.attributes, "vers='0.0.0.4'");
    // The three sections must appear in exactly this order, because later steps reach them by
    // position.
    ASSERT_EQ(root.children.size(), 3u);
    EXPECT_EQ(root.children[0]->name, "PageTableLayouts");
    EXPECT_EQ(root.children[1]->name, "ControlNamesVariations");
    EXPECT_EQ(root.children[2]->name, "Editor");

    // Holds every control's long name. It checks each id in the layouts and must equal the set of
    // controls in the single-slot table.
    std::set<std::string> longNames;
    for (std::int32_t index = 1; index <= laryne::kControlCount; ++index)
        longNames.insert(LongName(index));

    // The layouts: the plug-in, then six page tables whose pages name controls or stay empty.
    const Element& layouts = *root.children[0];
    // The first child identifies the plug-in and the second holds all the page tables.
    ASSERT_EQ(layouts.children.size(), 2u);
    EXPECT_EQ(layouts.children[0]->attributes, "manID='Vltr' prodID='DIra' plugID='tmNR'");
    EXPECT_EQ(layouts.children[1]->attributes, "name='PageTable 1'");
    std::vector<std::string> types;
    for (const auto& table : layouts.children[1]->children) {
        types.push_back(table->Attribute("type"));
        // pgsz is the number of slots on each page of this table; a value that is not a number
        // makes stoul throw and fails the test.
        const std::size_t size = std::stoul(table->Attribute("pgsz"));
        int number = 0;
        for (const auto& page : table->children) {
            // Pages must be numbered 1, 2, 3 and so on with no gaps.
            EXPECT_EQ(page->Attribute("num"), std::to_string(++number));
            EXPECT_LE(page->children.size(), size) << types.back() << " page " << number;
            // A single space marks an empty slot; any other text must be a known long name.
            for (const auto& id : page->children)
                EXPECT_TRUE(id->text == " " || longNames.contains(id->text)) << "unknown control " << id->text;
        }
    }
    // The first type, PgTL, is the table read below as the single-slot one.
    EXPECT_EQ(types, (std::vector<std::string>{"PgTL", "MkTL", "PcTL", "HgTL", "BkCS", "BkSF"}));
    // One control per page in the single-slot table: every control exactly once.
    const Element& single = *layouts.children[1]->children[0];
    // A multiset keeps duplicates. The size check below catches a control listed twice, and the
    // set comparison catches missing names, unknown names and blank slots.
    std::multiset<std::string> once;
    for (const auto& page : single.children)
        for (const auto& id : page->children)
            once.insert(id->text);
    EXPECT_EQ(std::set<std::string>(once.begin(), once.end()), longNames);
    EXPECT_EQ(once.size(), longNames.size());

    // The short names of every control.
    const std::int32_t order[] = {4, 2, 11, 5, 10, 12, 6, 13, 9, 8, 3, 1, 7, 14, 19, 15, 20, 16, 21, 17, 22, 18};
    const Element& variations = *root.children[1];
    // Variations follow the order array, not control index order, so the ID at position i is the
    // long name of control order[i].
    ASSERT_EQ(variations.children.size(), std::size(order));
    for (std::size_t i = 0; i < std::size(order); ++i) {
        const Element& control = *variations.children[i];
        EXPECT_EQ(control.Attribute("ID"), LongName(order[i])) << i;
        // Only the point controls, from kFirstPointHeight on, must have exactly 13 name
        // variations; the others may have any number.
        if (order[i] >= laryne::kFirstPointHeight) {
            EXPECT_EQ(control.children.size(), 13u) << control.Attribute("ID");
        }
        for (const auto& name : control.children)
            EXPECT_EQ(name->Attribute("typ"), "PgTL") << name->text;
    }

    // The editor's real-time plug-in and its discrete controls, by long name in sorted order.
    const Element& editor = *root.children[2];
    EXPECT_EQ(editor.attributes, "vers='1.2.0.1'");
    ASSERT_EQ(editor.children.size(), 2u);
    const Element& plugins = *editor.children[0];
    ASSERT_EQ(plugins.children.size(), 2u);
    EXPECT_EQ(plugins.children[0]->name, "TDM");
    // The TDM entry must be wholly empty, with no child elements and no text.
    EXPECT_TRUE(plugins.children[0]->children.empty() && !plugins.children[0]->hasText);
    const auto ids = plugins.children[1]->Children("PluginID");
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_EQ(ids[0]->children.size(), 1u);
    EXPECT_EQ(ids[0]->children[0]->text, "RTAS: ORMA LARYNE, 1 in X 1 out");
    // A control counts as discrete when its kind is anything but a slider.
    std::vector<std::string> discrete;
    for (std::int32_t index = 1; index <= laryne::kControlCount; ++index)
        if (laryne::CVMorphProcess::Controls().Rows()[static_cast<std::size_t>(index - 1)].kind != ControlKind::kSlider)
            discrete.push_back(LongName(index));
    // Sorting the strings puts them in the same order as the editor's list, and the comparison
    // below checks order as well as content.
    std::sort(discrete.begin(), discrete.end());
    std::vector<std::string> listed;
    for (const auto& id : editor.children[1]->children)
        listed.push_back(id->text);
    EXPECT_EQ(listed, discrete);
}

} // namespace
