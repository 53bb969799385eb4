// Every module's page-table resource: byte for byte its data file, in the written form hosts
// read, and naming the module's own controls and effect types.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/modules/module_list.h"
#include "tests/support/page_table_form.h"

namespace {

using namespace module_test;
using page_table_test::Element;
using page_table_test::FormChecker;

// The file is opened in binary mode so its CR LF line ends reach the comparison unchanged; a file
// that cannot be opened gives an empty text, which then fails the byte comparison.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The failures the checker reports for a document, as one text.
std::string FormFailures(const std::string& bytes)
{
    // The fake reporter collects the checker's failures in place of this test's. The inner scope
    // removes it before the messages are read, so a broken document does not fail the calling
    // test, and an empty result means the document passed.
    testing::TestPartResultArray results;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        FormChecker checker(bytes);
    }
    std::string messages;
    for (int i = 0; i < results.size(); ++i)
        messages += results.GetTestPartResult(i).message() + std::string("\n");
    return messages;
}

TEST(PageTableForm, CheckerCatchesBrokenForms)
{
    const std::string declaration = "<?xml version='1.0' encoding='US-ASCII' standalone='yes'?>\r\n";
    struct Case {
        std::string document;
        const char* failure;
    };
    // Each case departs from the good document below in one place, and the test searches only for
    // a fragment of the expected message.
    const Case cases[] = {
        {"<A x='1'>\r\n</A>\r\n", "after the end tag"},
        {"<A>\r\n\t<B x='1'>b</B>\r\n</A>\r\n", "after the end tag"},
        {"<A>\n\t<B>b</B>\r\n</A>\r\n", "bare line end"},
        {"<A>\r\n<B>b</B>\r\n</A>\r\n", "indentation"},
        {"<A x=\"1\">\r\n</A><!--x=\"1\"-->\r\n", "double quotes"},
        {"<A>\r\n</A>", "no CR LF"},
    };
    // The good form has a declaration, single quotes, CR LF line ends, one tab per level, and the
    // root's attributes repeated in a comment after its end tag.
    EXPECT_EQ(FormFailures(declaration + "<A x='1'>\r\n\t<B>b</B>\r\n</A><!--x='1'-->\r\n"), "");
    for (const Case& c : cases)
        EXPECT_NE(FormFailures(declaration + c.document).find(c.failure), std::string::npos) << c.document;
}

class EveryModule : public testing::TestWithParam<std::string> {};

TEST_P(EveryModule, PageTableIsItsDataFileAndNamesTheModulesControls)
{
    const auto module = LoadPlugin(GetParam());
    // The resource must match the source tree's page_table.xml byte for byte, so the checks below
    // on the parsed form also hold for that file.
    const std::string bytes = module->PageTable();
    EXPECT_EQ(bytes, ReadFile(std::string(ORMA_SOURCE_DIR) + "/plugins/" + GetParam() + "/page_table.xml"));

    FormChecker checker(bytes);
    ASSERT_TRUE(checker.root);
    const Element& root = *checker.root;
    ASSERT_EQ(root.name, "PageTables");
    // There are three sections in fixed order: the layouts, the list of controls and the editor's
    // lists, and the checks below read them by position.
    ASSERT_EQ(root.children.size(), 3u);

    // The controls by long name, from an instance of the first type.
    Instance instance(module, module->EffectTypes().front());
    std::set<std::string> longNames;
    std::vector<std::string> discrete;
    for (const ControlInfo& control : instance.Controls()) {
        longNames.insert(control.LongName());
        if (!control.continuous)
            discrete.push_back(control.LongName());
    }
    // The discrete names are sorted so that they can be compared with the editor's list, which
    // must be in that order.
    std::sort(discrete.begin(), discrete.end());

    // Layouts: one Plugin entry per real-time type, pages naming controls or empty places.
    std::set<std::string> realTime;
    // Each real-time type becomes the exact attribute text a Plugin or PluginID element carries,
    // so the sets compare attribute strings as written, including quote style and spacing.
    for (const EffectType& type : module->EffectTypes())
        if (type.IsRealTime())
            realTime.insert("manID='" + CodeText(type.manufacturer) + "' prodID='" + CodeText(type.product) +
                            "' plugID='" + CodeText(type.code) + "'");
    const Element& layouts = *root.children[0];
    std::set<std::string> laidOut;
    for (const Element* plugin : layouts.Children("Plugin"))
        laidOut.insert(plugin->attributes);
    EXPECT_EQ(laidOut, realTime);
    // The loops walk layout, table, page and then each control slot. A slot holding a single space
    // is an empty place, and any other text must be a long name of the module's controls.
    for (const Element* layout : layouts.Children("PTLayout"))
        for (const auto& table : layout->children)
            for (const auto& page : table->children)
                for (const auto& id : page->children)
                    EXPECT_TRUE(id->text == " " || longNames.contains(id->text)) << "unknown control " << id->text;

    // Every control's short names, once each.
    std::multiset<std::string> varied;
    // A multiset keeps duplicates, so an ID given twice or one missing fails the comparison with
    // the set of long names.
    for (const auto& control : root.children[1]->children)
        varied.insert(control->Attribute("ID"));
    EXPECT_EQ(varied, std::multiset<std::string>(longNames.begin(), longNames.end()));

    // The editor's list of real-time types and its discrete controls in sorted order.
    const Element& editor = *root.children[2];
    ASSERT_EQ(editor.children.size(), 2u);
    std::set<std::string> listed;
    for (const Element* rtas : editor.children[0]->Children("RTAS"))
        for (const Element* id : rtas->Children("PluginID"))
            listed.insert(id->attributes);
    EXPECT_EQ(listed, realTime);
    std::vector<std::string> discreteListed;
    for (const auto& id : editor.children[1]->children)
        discreteListed.push_back(id->text);
    // Compared as vectors, so the editor's discrete list must hold exactly these names in sorted
    // order.
    EXPECT_EQ(discreteListed, discrete);
}

// One test per plugin, each named by its plugin name.
INSTANTIATE_TEST_SUITE_P(Modules, EveryModule, testing::ValuesIn(PluginNames()),
                         [](const testing::TestParamInfo<std::string>& param) { return param.param; });

} // namespace
