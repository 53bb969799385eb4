#pragma once

// The written form of a page-table resource, checked line by line as it is read: CR LF line
// ends, US-ASCII, one tab per nesting level, single-quoted attributes, an element with text on
// one line, and after the end tag of every element with attributes a comment repeating them.
// Every deviation is a (non-fatal) test failure; the elements read are kept for content checks.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace page_table_test {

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

} // namespace page_table_test
