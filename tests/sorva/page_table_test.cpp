// SORVA's page-table resource: its layouts, name variations and editor entries (the form, and what
// every module's page table shares, are tests/modules').

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/sorva/cvsorva_process.h"
#include "plugins/sorva/sorva_controls.h"
#include "tests/support/page_table_form.h"

namespace {

using page_table_test::Element;
using page_table_test::FormChecker;
using namespace sorva;

// Takes the control at a 1-based index in the process's control rows and returns the first line of
// its names, which the page table uses as the control's ID.
std::string LongName(std::int32_t index)
{
    const std::string names = CVSorvaProcess::Controls().Rows()[static_cast<std::size_t>(index - 1)].names;
    // Without a newline, find gives npos and substr returns the whole string.
    return names.substr(0, names.find('\n'));
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A page as its controls' indexes, 0 for an empty place.
using Page = std::vector<std::int32_t>;

// Turns each page's entries into control indexes by matching each entry's text against every
// control's long name. A blank " " maps to 0. Any other unmatched text fails the test but still
// adds 0, so the page keeps its length. If two long names matched, the higher index would win.
std::vector<Page> Pages(const Element& table)
{
    std::vector<Page> pages;
    for (const auto& page : table.children) {
        Page ids;
        for (const auto& id : page->children) {
            std::int32_t index = 0;
            for (std::int32_t i = 1; i <= kControlCount; ++i)
                if (LongName(i) == id->text)
                    index = i;
            EXPECT_TRUE(index != 0 || id->text == " ") << id->text;
            ids.push_back(index);
        }
        pages.push_back(ids);
    }
    return pages;
}

TEST(PageTable, Content)
{
    // SORVA_PAGE_TABLE names the resource file the test reads.
    const std::string bytes = ReadFile(SORVA_PAGE_TABLE);
    FormChecker checker(bytes);
    ASSERT_TRUE(checker.root);
    const Element& root = *checker.root;
    EXPECT_EQ(root.attributes, "vers='0.0.0.2'");
    // The three sections come in order: layouts, name variations, then editor entries.
    ASSERT_EQ(root.children.size(), 3u);

    const Element& layouts = *root.children[0];
    const auto plugins = layouts.Children("Plugin");
    const char* types[] = {"MSRT", "StRT", "tmNR"};
    // The descriptions keep &gt; escaped, because the element text is compared as stored in the
    // file.
    const char* descriptions[] = {"ORMA SORVA 1 -&gt; 2 by Veltran Audio Technologies",
                                  "ORMA SORVA 2 -&gt; 2 by Veltran Audio Technologies",
                                  "ORMA SORVA 1 -&gt; 1 by Veltran Audio Technologies"};
    ASSERT_EQ(plugins.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // Each plugin entry pairs a type code with its description and points at the one layout,
        // PageTable 1.
        EXPECT_EQ(plugins[i]->attributes, std::string("manID='Vltr' prodID='VSrv' plugID='") + types[i] + "'");
        ASSERT_EQ(plugins[i]->children.size(), 2u);
        EXPECT_EQ(plugins[i]->children[0]->text, descriptions[i]);
        EXPECT_EQ(plugins[i]->children[1]->text, "PageTable 1");
    }

    const auto tables = layouts.Children("PTLayout");
    ASSERT_EQ(tables.size(), 1u);
    struct Table {
        const char* type;
        const char* size;
        std::vector<Page> pages;
    };
    // Each row gives a table's type, its page size and its pages as control indexes, with 0 for an
    // empty place. MkTL has two pages, the second holding control 5 after four blanks, and BkCS
    // lists controls 5 down to 1 with 6 last. A page may hold fewer entries than its size, as
    // PcTL's 9 under 16.
    const Table expected[] = {
        {"PgTL", "1", {{1}, {2}, {3}, {4}, {5}, {6}}},
        {"MkTL", "8", {{0, 0, 0, 0, 1, 2, 3, 4}, {0, 0, 0, 0, 5}}},
        {"PcTL", "16", {{1, 2, 3, 4, 5, 0, 0, 0, 0}}},
        {"FrTL", "24", {{1, 2, 3, 4, 5, 0}}},
        {"HgTL", "8", {{1, 2, 3, 4, 5, 0}}},
        {"BkCS", "12", {{5, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 6}}},
        {"BkSF", "16", {{0, 1, 2, 3, 4, 5, 0, 0, 6}}},
    };
    ASSERT_EQ(tables[0]->children.size(), std::size(expected));
    for (std::size_t t = 0; t < std::size(expected); ++t) {
        const Element& table = *tables[0]->children[t];
        EXPECT_EQ(table.attributes, std::string("type='") + expected[t].type + "' pgsz='" + expected[t].size + "'");
        EXPECT_EQ(Pages(table), expected[t].pages) << expected[t].type;
    }

    // Short names by control, in byte order of the long names.
    const Element& variations = *root.children[1];
    // Each entry reads size:text. Only the voice list has several sizes, and its one-character
    // name keeps a trailing space.
    const std::vector<std::pair<std::int32_t, std::vector<std::string>>> names = {
        {kVoices, {"1:# ", "3:#Vc", "7:#Voices"}}, {kMasterBypass, {"1:Bypass"}}, {kPitchVariation, {"1:Ptch"}},
        {kStereoSpread, {"1:Sprd"}},             {kTimingVariation, {"1:Time"}}, {kVibratoVariation, {"1:Vibr"}}};
    ASSERT_EQ(variations.children.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Element& control = *variations.children[i];
        EXPECT_EQ(control.Attribute("ID"), LongName(names[i].first));
        std::vector<std::string> shown;
        for (const auto& name : control.children) {
            // Every short name is given for the PgTL table type alone.
            EXPECT_EQ(name->Attribute("typ"), "PgTL");
            shown.push_back(name->Attribute("sz") + ":" + name->text);
        }
        EXPECT_EQ(shown, names[i].second) << control.Attribute("ID");
    }

    const Element& editor = *root.children[2];
    // The editor section carries its own version, apart from the root's.
    EXPECT_EQ(editor.attributes, "vers='1.2.0.1'");
    ASSERT_EQ(editor.children.size(), 2u);
    const auto rtas = editor.children[0]->Children("RTAS");
    ASSERT_EQ(rtas.size(), 1u);
    std::vector<std::string> menus;
    for (const Element* id : rtas[0]->Children("PluginID"))
        menus.push_back(id->Attribute("plugID") + ": " + id->children[0]->text);
    EXPECT_EQ(menus, (std::vector<std::string>{"StRT: RTAS: ORMA SORVA, 2 in X 2 out",
                                               "tmNR: RTAS: ORMA SORVA, 1 in X 1 out",
                                               "MSRT: RTAS: ORMA SORVA, 1 in X 2 out"}));
    std::vector<std::string> discrete;
    for (const auto& id : editor.children[1]->children)
        discrete.push_back(id->text);
    // Only the voice list and the master bypass are listed as discrete controls.
    EXPECT_EQ(discrete, (std::vector<std::string>{LongName(kVoices), LongName(kMasterBypass)}));
}

} // namespace
