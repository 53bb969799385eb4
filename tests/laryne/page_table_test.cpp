// The page-table resource: its written form (CR LF, one tab per level, single-quoted attributes,
// a comment repeating the attributes after every end tag of an element that has them) and its
// content against the control table.

#include <gtest/gtest-spi.h>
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

namespace {

struct Element {
    std::string name;
    std::string attributes; // as written in the start tag, without the name
    bool hasText = false;
    std::string text;
    std::vector<std::unique_ptr<Element>> children;

    std::string Attribute(const std::string& key) const
    {
        const std::string opening = key + "='";
        const auto at = (" " + attributes).find(" " + opening);
        if (at == std::string::npos)
            return "<none>";
        const auto start = at + opening.size();
        return attributes.substr(start, attributes.find('\'', start) - start);
    }
    std::vector<const Element*> Children(const std::string& childName) const
    {
        std::vector<const Element*> found;
        for (const auto& child : children)
            if (child->name == childName)
                found.push_back(child.get());
        return found;
    }
};

// Reads the document line by line as the form prescribes; every deviation is a (non-fatal) test
// failure.
class FormChecker {
public:
    explicit FormChecker(const std::string& bytes)
    {
        for (unsigned char c : bytes)
            EXPECT_LT(c, 0x80) << "not US-ASCII";
        std::size_t start = 0;
        while (start < bytes.size()) {
            const auto end = bytes.find("\r\n", start);
            if (end == std::string::npos) {
                ADD_FAILURE() << "the last line has no CR LF";
                return;
            }
            lines.push_back(bytes.substr(start, end - start));
            start = end + 2;
        }
        for (const auto& line : lines)
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a bare line end in: " << line;
        if (lines.empty()) {
            ADD_FAILURE() << "no lines";
            return;
        }
        EXPECT_EQ(lines[0], "<?xml version='1.0' encoding='US-ASCII' standalone='yes'?>");
        next = 1;
        root = ReadElement(0);
        EXPECT_EQ(next, lines.size()) << "lines after the root element";
    }

    std::unique_ptr<Element> root;

private:
    std::unique_ptr<Element> ReadElement(std::size_t depth)
    {
        auto element = std::make_unique<Element>();
        if (next >= lines.size()) {
            ADD_FAILURE() << "the document ends inside an element";
            return element;
        }
        const std::string line = lines[next++];
        const std::string body = Indented(line, depth);
        if (body.size() < 3 || body[0] != '<' || body[1] == '/') {
            ADD_FAILURE() << "not a start tag: " << line;
            return element;
        }
        const auto close = body.find('>');
        const std::string tag = body.substr(1, close - 1);
        const auto space = tag.find(' ');
        element->name = tag.substr(0, space);
        element->attributes = space == std::string::npos ? "" : tag.substr(space + 1);
        EXPECT_EQ(element->attributes.find('"'), std::string::npos) << "double quotes in: " << line;
        const std::string rest = body.substr(close + 1);
        const std::string endTag = "</" + element->name + ">";
        if (!rest.empty()) {
            // An element with text: start tag, text and end tag on one line.
            const auto at = rest.find(endTag);
            EXPECT_NE(at, std::string::npos) << "no end tag on the line: " << line;
            element->hasText = true;
            element->text = rest.substr(0, at);
            EXPECT_EQ(element->text.find('<'), std::string::npos) << line;
            ExpectComment(*element, rest.substr(std::min(rest.size(), at + endTag.size())), line);
            return element;
        }
        while (next < lines.size() && Indented(lines[next], depth + 1, false).rfind("</", 0) != 0)
            element->children.push_back(ReadElement(depth + 1));
        if (next >= lines.size()) {
            ADD_FAILURE() << "no end tag for " << element->name;
            return element;
        }
        const std::string closing = lines[next++];
        const std::string closingBody = Indented(closing, depth);
        EXPECT_EQ(closingBody.substr(0, endTag.size()), endTag) << closing;
        ExpectComment(*element, closingBody.substr(std::min(closingBody.size(), endTag.size())), closing);
        return element;
    }

    // The line without its leading tabs, which must be exactly `depth`.
    static std::string Indented(const std::string& line, std::size_t depth, bool check = true)
    {
        const auto tabs = line.find_first_not_of('\t');
        if (check) {
            EXPECT_EQ(tabs, depth) << "indentation of: " << line;
        }
        return tabs == std::string::npos ? std::string() : line.substr(tabs);
    }

    static void ExpectComment(const Element& element, const std::string& after, const std::string& line)
    {
        const std::string expected = element.attributes.empty() ? "" : "<!--" + element.attributes + "-->";
        EXPECT_EQ(after, expected) << "after the end tag of: " << line;
    }

    std::vector<std::string> lines;
    std::size_t next = 0;
};

std::string LongName(std::int32_t index)
{
    const std::string names = laryne::CVMorphProcess::Controls().Rows()[static_cast<std::size_t>(index - 1)].names;
    return names.substr(0, names.find('\n'));
}

std::string ReadFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The failures the checker reports for a document, as one text.
std::string FormFailures(const std::string& bytes)
{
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

TEST(PageTable, CheckerCatchesBrokenForms)
{
    const std::string declaration = "<?xml version='1.0' encoding='US-ASCII' standalone='yes'?>\r\n";
    struct Case {
        std::string document;
        const char* failure;
    };
    const Case cases[] = {
        {"<A x='1'>\r\n</A>\r\n", "after the end tag"},
        {"<A>\r\n\t<B x='1'>b</B>\r\n</A>\r\n", "after the end tag"},
        {"<A>\n\t<B>b</B>\r\n</A>\r\n", "bare line end"},
        {"<A>\r\n<B>b</B>\r\n</A>\r\n", "indentation"},
        {"<A x=\"1\">\r\n</A><!--x=\"1\"-->\r\n", "double quotes"},
        {"<A>\r\n</A>", "no CR LF"},
    };
    EXPECT_EQ(FormFailures(declaration + "<A x='1'>\r\n\t<B>b</B>\r\n</A><!--x='1'-->\r\n"), "");
    for (const Case& c : cases)
        EXPECT_NE(FormFailures(declaration + c.document).find(c.failure), std::string::npos) << c.document;
}

TEST(PageTable, FormAndContent)
{
    const std::string bytes = ReadFile(LARYNE_PAGE_TABLE);
    ASSERT_FALSE(bytes.empty());
    FormChecker checker(bytes);
    ASSERT_TRUE(checker.root);
    const Element& root = *checker.root;
    EXPECT_EQ(root.name, "PageTables");
    EXPECT_EQ(root.attributes, "vers='0.0.0.4'");
    ASSERT_EQ(root.children.size(), 3u);
    EXPECT_EQ(root.children[0]->name, "PageTableLayouts");
    EXPECT_EQ(root.children[1]->name, "ControlNamesVariations");
    EXPECT_EQ(root.children[2]->name, "Editor");

    std::set<std::string> longNames;
    for (std::int32_t index = 1; index <= laryne::kControlCount; ++index)
        longNames.insert(LongName(index));

    // The layouts: the plug-in, then six page tables whose pages name controls or stay empty.
    const Element& layouts = *root.children[0];
    ASSERT_EQ(layouts.children.size(), 2u);
    EXPECT_EQ(layouts.children[0]->attributes, "manID='Vltr' prodID='DIra' plugID='tmNR'");
    EXPECT_EQ(layouts.children[1]->attributes, "name='PageTable 1'");
    std::vector<std::string> types;
    for (const auto& table : layouts.children[1]->children) {
        types.push_back(table->Attribute("type"));
        const std::size_t size = std::stoul(table->Attribute("pgsz"));
        int number = 0;
        for (const auto& page : table->children) {
            EXPECT_EQ(page->Attribute("num"), std::to_string(++number));
            EXPECT_LE(page->children.size(), size) << types.back() << " page " << number;
            for (const auto& id : page->children)
                EXPECT_TRUE(id->text == " " || longNames.contains(id->text)) << "unknown control " << id->text;
        }
    }
    EXPECT_EQ(types, (std::vector<std::string>{"PgTL", "MkTL", "PcTL", "HgTL", "BkCS", "BkSF"}));
    // One control per page in the single-slot table: every control exactly once.
    const Element& single = *layouts.children[1]->children[0];
    std::multiset<std::string> once;
    for (const auto& page : single.children)
        for (const auto& id : page->children)
            once.insert(id->text);
    EXPECT_EQ(std::set<std::string>(once.begin(), once.end()), longNames);
    EXPECT_EQ(once.size(), longNames.size());

    // The short names of every control.
    const std::int32_t order[] = {4, 2, 11, 5, 10, 12, 6, 13, 9, 8, 3, 1, 7, 14, 19, 15, 20, 16, 21, 17, 22, 18};
    const Element& variations = *root.children[1];
    ASSERT_EQ(variations.children.size(), std::size(order));
    for (std::size_t i = 0; i < std::size(order); ++i) {
        const Element& control = *variations.children[i];
        EXPECT_EQ(control.Attribute("ID"), LongName(order[i])) << i;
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
    EXPECT_TRUE(plugins.children[0]->children.empty() && !plugins.children[0]->hasText);
    const auto ids = plugins.children[1]->Children("PluginID");
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_EQ(ids[0]->children.size(), 1u);
    EXPECT_EQ(ids[0]->children[0]->text, "RTAS: ORMA LARYNE, 1 in X 1 out");
    std::vector<std::string> discrete;
    for (std::int32_t index = 1; index <= laryne::kControlCount; ++index)
        if (laryne::CVMorphProcess::Controls().Rows()[static_cast<std::size_t>(index - 1)].kind != ControlKind::kSlider)
            discrete.push_back(LongName(index));
    std::sort(discrete.begin(), discrete.end());
    std::vector<std::string> listed;
    for (const auto& id : editor.children[1]->children)
        listed.push_back(id->text);
    EXPECT_EQ(listed, discrete);
}

} // namespace
