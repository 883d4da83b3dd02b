#pragma once
// Reading and writing XML tables.
//
// An XML table is one document whose rows are the elements named `info` anywhere below the
// document element, in document order; a row's columns are its attributes (name = column,
// value = cell text). There is no header and no type information: every cell is text.
//
//   <root>
//     <info id="1" name="kite" logicScene="KiteManager" />
//     <info id="2" name="seasons" logicScene="SeasonsManager" />
//   </root>
//
// Readers that take text parse it first; a text that is not a well-formed document (or has
// more than one document element, or a row with an attribute twice) raises XmlTableError
// naming the fault and its byte offset. Keyed readers raise XmlTableError for a second row
// with the same key; the caller receives it and nothing is returned. Keyed results keep the
// rows' document order.
#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "clientframe/util/DynValue.h"
#include "engine/core/OrderedMap.h"

namespace Com::Ostrel::OstrelClientFrame {

class XmlTableError : public std::runtime_error {
public:
    explicit XmlTableError(const std::string& what) : std::runtime_error(what) {}
};

// Row elements together with the document that owns them (the handles stay valid while the
// document lives).
struct XmlElementList {
    std::shared_ptr<pugi::xml_document> document;
    std::vector<pugi::xml_node> elements;

    std::size_t size() const { return elements.size(); }
    bool empty() const { return elements.empty(); }
    const pugi::xml_node& operator[](std::size_t i) const { return elements[i]; }
    auto begin() const { return elements.begin(); }
    auto end() const { return elements.end(); }
};

// Row elements by integer key, with the document that owns them.
struct XmlElementDictionary {
    std::shared_ptr<pugi::xml_document> document;
    engine::OrderedMap<std::int32_t, pugi::xml_node> elements;
};

class XMLHandle {
public:
    XMLHandle() = delete;

    // Key text to row table (column name to cell text, a DynValue map).
    using RowDictionary = engine::OrderedMap<std::string, DynValue>;

    // Parses a whole document (UTF-8, or UTF-16/32 with a byte order mark).
    static std::shared_ptr<pugi::xml_document> parsexml(std::string_view xmlstr);

    // The `info` rows below the document element, in document order.
    static XmlElementList givexmldata(std::string_view xmlstr);
    static std::vector<pugi::xml_node> giverows(const pugi::xml_document& xmldoc);

    // Key text (the row's `keyName` attribute, empty text when missing) to the row's table.
    static RowDictionary givexmlfortableStringID(std::string_view xmlstr, const std::string& keyName);

    // The keyed table of a parsed document: a DynValue map from key text (the `keyname`
    // attribute, empty text when missing) to a map of every attribute to its value.
    static DynValue givexmlforkeyhash(const pugi::xml_document& xmldoc, const std::string& keyname);

    // Row elements by the 32-bit decimal value of their `tableID` attribute. A missing or
    // non-integer `tableID` raises XmlTableError.
    static XmlElementDictionary givexmlfortableID(std::string_view xmlstr);

    // The `keyname` attribute to the `valuename` attribute of each row (missing: empty text).
    static engine::OrderedMap<std::string, std::string> givexmlforkeyvalue(std::string_view xmlstr,
                                                                           const std::string& keyname,
                                                                           const std::string& valuename);
    // The `keyname` attribute to the values of the named attributes, in list order.
    static engine::OrderedMap<std::string, std::vector<std::string>> givexmlforkeyvalue(
        std::string_view xmlstr, const std::string& keyname, const std::vector<std::string>& valuename);

    // A flat key/value document: each child element of the document element by name to the
    // text of its first child node (empty text when it has none); the last element of a
    // name wins.
    static DynValue givexmlforhash(std::string_view xmlstr);

    // For each `weapon` element (document order): its attributes plus, under "props", a map
    // of its `title` elements keyed by their `smallKeyname` attribute (each the title's
    // attributes); the whole keyed by each weapon's `keyname` attribute.
    static DynValue givexmlforUIprop(const pugi::xml_document& xmldoc, const std::string& keyname,
                                     const std::string& smallKeyname);

    // The installed file list: a document `root` with one `info` element per entry of
    // `resDic` (in its order), the attribute `key` set to the entry's key first, then every
    // column of the entry's row table by its text form. UTF-8 with an XML declaration,
    // indented by two spaces. A column name that is not an XML name raises XmlTableError
    // (the file would not read back).
    static std::string giveVersionctrlxmlForDictionary(const RowDictionary& resDic, const std::string& key);
};

}  // namespace Com::Ostrel::OstrelClientFrame
