/*
 * Turns XML text into lookup tables and writes one kind of table back out as XML. Readers that
 * take text go through parsexml, then walk the tree for the wanted elements and turn their
 * attributes into entries. Results made of strings are copies and outlive the document, while
 * results made of nodes carry the document that owns them. Readers keyed by an attribute stop with
 * XmlTableError at the first repeated key. giveVersionctrlxmlForDictionary goes the other way and
 * checks attribute names and NUL characters while it builds the document.
 */
#include "clientframe/table/XMLHandle.h"

#include <fmt/format.h>

#include <sstream>

namespace Com::Ostrel::OstrelClientFrame {

namespace {

// Every element named `name` below `top` (not `top` itself), in document order.
std::vector<pugi::xml_node> descendantsNamed(const pugi::xml_node& top, const char* name) {
    std::vector<pugi::xml_node> out;
    // An empty handle, which document_element() gives for a document without elements, yields an
    // empty list.
    if (!top) return out;
    // Iterative walk: deep documents do not grow the stack.
    pugi::xml_node n = top.first_child();
    while (n) {
        // Declarations and processing instructions have names too, so the type is tested as well.
        // The walk goes on below a match, so an element nested in another of the same name is
        // listed after it.
        if (n.type() == pugi::node_element && std::string_view(n.name()) == name) out.push_back(n);
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != top && !n.next_sibling()) n = n.parent();
        // Climbing stops at `top`; going on from there would list elements of its siblings, such
        // as the titles of the next weapon. For <r><a><b/></a><c/></r> with r as `top`, the walk
        // goes a, b, climbs to a, steps to c, climbs to r and ends.
        if (!n || n == top) break;
        n = n.next_sibling();
    }
    return out;
}

// A row's attributes as a map of texts. XML allows an attribute once per element.
DynValue attributesOf(const pugi::xml_node& row) {
    DynValue::Map cells;
    for (const pugi::xml_attribute& a : row.attributes()) {
        // pugixml accepts a repeated attribute without complaint, so the repeat is caught here,
        // when the insert is refused.
        if (!cells.insert(a.name(), DynValue(std::string(a.value())))) {
            throw XmlTableError(fmt::format("element <{}> at byte {} has the attribute \"{}\" twice", row.name(),
                                            row.offset_debug(), a.name()));
        }
    }
    return DynValue(std::move(cells));
}

// Called once an insert has refused a key. It throws out of the reader, so the partly filled table
// is discarded.
[[noreturn]] void duplicateKey(const std::string& keyname, const std::string& key) {
    throw XmlTableError(fmt::format("duplicate key \"{}\" in column \"{}\"", key, keyname));
}

bool isNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}
bool isNameChar(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Works on bytes: any byte from 0x80 up passes, so UTF-8 letters are accepted without decoding.
// "a-1" is a name, but "1a" and the empty text are not.
bool isXmlName(std::string_view s) {
    if (s.empty() || !isNameStart(static_cast<unsigned char>(s.front()))) return false;
    for (char c : s) {
        if (!isNameChar(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<pugi::xml_document> XMLHandle::parsexml(std::string_view xmlstr) {
    auto doc = std::make_shared<pugi::xml_document>();
    // load_buffer parses a private copy of the text, so the caller's buffer may go away once this
    // returns.
    pugi::xml_parse_result r = doc->load_buffer(xmlstr.data(), xmlstr.size(), pugi::parse_default, pugi::encoding_auto);
    if (!r) {
        throw XmlTableError(fmt::format("the XML text is not well-formed: {} at byte {}", r.description(), r.offset));
    }
    std::size_t elements = 0;
    // pugixml itself lets several top-level elements through, so they are counted here; for
    // <a/><b/> the error names b.
    for (const pugi::xml_node& n : doc->children()) {
        if (n.type() == pugi::node_element && ++elements > 1) {
            throw XmlTableError(
                fmt::format("the XML text is not well-formed: a second document element <{}> at byte {}", n.name(),
                            n.offset_debug()));
        }
    }
    return doc;
}

std::vector<pugi::xml_node> XMLHandle::giverows(const pugi::xml_document& xmldoc) {
    // The document element itself is never a row, even when it is named `info`.
    return descendantsNamed(xmldoc.document_element(), "info");
}

XmlElementList XMLHandle::givexmldata(std::string_view xmlstr) {
    XmlElementList out;
    out.document = parsexml(xmlstr);
    // The nodes point into the document's memory, so the document is stored in the result before
    // its rows are collected.
    out.elements = giverows(*out.document);
    return out;
}

XMLHandle::RowDictionary XMLHandle::givexmlfortableStringID(std::string_view xmlstr, const std::string& keyName) {
    auto doc = parsexml(xmlstr);
    RowDictionary out;
    for (const pugi::xml_node& row : giverows(*doc)) {
        // A missing attribute reads as empty text. One row without it is therefore stored under
        // the empty key, and a second such row is a duplicate.
        std::string key = row.attribute(keyName.c_str()).value();
        if (!out.insert(key, attributesOf(row))) duplicateKey(keyName, key);
    }
    return out;
}

DynValue XMLHandle::givexmlforkeyhash(const pugi::xml_document& xmldoc, const std::string& keyname) {
    DynValue::Map out;
    for (const pugi::xml_node& row : giverows(xmldoc)) {
        std::string key = row.attribute(keyname.c_str()).value();
        // attributesOf copies the names and texts, so the table does not depend on the caller's
        // document afterwards.
        if (!out.insert(key, attributesOf(row))) duplicateKey(keyname, key);
    }
    return DynValue(std::move(out));
}

XmlElementDictionary XMLHandle::givexmlfortableID(std::string_view xmlstr) {
    XmlElementDictionary out;
    out.document = parsexml(xmlstr);
    for (const pugi::xml_node& row : giverows(*out.document)) {
        const char* text = row.attribute("tableID").value();
        std::int64_t id = 0;
        try {
            // Errors from the number parser know nothing of the row, so they are rethrown with its
            // byte offset. A missing tableID arrives here as empty text.
            id = DynValue::parseInteger(text);
        } catch (const std::exception& e) {
            throw XmlTableError(fmt::format("row at byte {}: tableID {}", row.offset_debug(), e.what()));
        }
        // The value is parsed in 64 bits so that the range can be tested before narrowing; without
        // the test 4294967297 would be stored as 1.
        if (id < INT32_MIN || id > INT32_MAX) {
            throw XmlTableError(fmt::format("row at byte {}: tableID \"{}\" is out of range for a 32-bit integer",
                                            row.offset_debug(), text));
        }
        // Uniqueness is judged on the number, not on its text.
        if (!out.elements.insert(static_cast<std::int32_t>(id), row)) duplicateKey("tableID", std::to_string(id));
    }
    return out;
}

engine::OrderedMap<std::string, std::string> XMLHandle::givexmlforkeyvalue(std::string_view xmlstr,
                                                                           const std::string& keyname,
                                                                           const std::string& valuename) {
    auto doc = parsexml(xmlstr);
    engine::OrderedMap<std::string, std::string> out;
    for (const pugi::xml_node& row : giverows(*doc)) {
        std::string key = row.attribute(keyname.c_str()).value();
        if (!out.insert(key, row.attribute(valuename.c_str()).value())) duplicateKey(keyname, key);
    }
    return out;
}

engine::OrderedMap<std::string, std::vector<std::string>> XMLHandle::givexmlforkeyvalue(
    std::string_view xmlstr, const std::string& keyname, const std::vector<std::string>& valuename) {
    auto doc = parsexml(xmlstr);
    engine::OrderedMap<std::string, std::vector<std::string>> out;
    for (const pugi::xml_node& row : giverows(*doc)) {
        std::string key = row.attribute(keyname.c_str()).value();
        std::vector<std::string> values;
        values.reserve(valuename.size());
        // An attribute the row lacks still adds an empty text, so values[i] belongs to
        // valuename[i] and each list is as long as valuename.
        for (const std::string& name : valuename) values.emplace_back(row.attribute(name.c_str()).value());
        if (!out.insert(key, std::move(values))) duplicateKey(keyname, key);
    }
    return out;
}

DynValue XMLHandle::givexmlforhash(std::string_view xmlstr) {
    auto doc = parsexml(xmlstr);
    DynValue::Map out;
    for (const pugi::xml_node& n : doc->document_element().children()) {
        if (n.type() != pugi::node_element) continue;
        // Only the first child node is read: <a>x<b/>y</a> gives "x", and <a><b/></a> gives empty
        // text because an element node has no value of its own.
        out.insert_or_assign(n.name(), DynValue(std::string(n.first_child().value())));
    }
    return DynValue(std::move(out));
}

DynValue XMLHandle::givexmlforUIprop(const pugi::xml_document& xmldoc, const std::string& keyname,
                                     const std::string& smallKeyname) {
    DynValue::Map out;
    // The search starts at the document node, so here the document element can itself be a match,
    // unlike in giverows.
    for (const pugi::xml_node& weapon : descendantsNamed(xmldoc, "weapon")) {
        DynValue entry = attributesOf(weapon);
        DynValue::Map props;
        // Titles are found at any depth below the weapon. `props` is new for each weapon, so a
        // title key must be unique within its weapon but may recur in another.
        for (const pugi::xml_node& title : descendantsNamed(weapon, "title")) {
            std::string key = title.attribute(smallKeyname.c_str()).value();
            if (!props.insert(key, attributesOf(title))) duplicateKey(smallKeyname, key);
        }
        // The weapon's attributes and its title table share one map, so an attribute called
        // "props" would take the table's place.
        if (!entry.asMap().insert("props", DynValue(std::move(props)))) {
            throw XmlTableError(fmt::format("weapon at byte {}: the attribute \"props\" clashes with its title table",
                                            weapon.offset_debug()));
        }
        std::string key = weapon.attribute(keyname.c_str()).value();
        if (!out.insert(key, std::move(entry))) duplicateKey(keyname, key);
    }
    return DynValue(std::move(out));
}

std::string XMLHandle::giveVersionctrlxmlForDictionary(const RowDictionary& resDic, const std::string& key) {
    if (!isXmlName(key)) throw XmlTableError(fmt::format("\"{}\" is not an XML attribute name", key));
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    pugi::xml_node root = doc.append_child("root");
    // Attribute values are written as C strings: a NUL inside would silently cut the value.
    auto checked = [](const std::string& text, const std::string& entry) -> const char* {
        if (text.find('\0') != std::string::npos) {
            throw XmlTableError(fmt::format("entry \"{}\": a value holds a NUL character", entry));
        }
        return text.c_str();
    };
    for (const auto& [name, row] : resDic) {
        pugi::xml_node info = root.append_child("info");
        info.append_attribute(key.c_str()) = checked(name, name);
        // An entry whose value is not a map is still written, with the key attribute alone.
        if (!row.isMap()) continue;
        for (const auto& [column, value] : row.asMap()) {
            if (!isXmlName(column)) {
                throw XmlTableError(fmt::format("entry \"{}\": \"{}\" is not an XML attribute name", name, column));
            }
            // Rows read by givexmlfortableStringID contain their key column as well. Reusing the
            // attribute avoids writing it twice, which attributesOf would refuse on reading; if
            // the texts differ, the column's text replaces the entry's key.
            pugi::xml_attribute a = info.attribute(column.c_str());
            if (!a) a = info.append_attribute(column.c_str());
            // Kept in a named string so that the pointer from `checked` stays valid through
            // set_value.
            const std::string text = value.asText();
            a.set_value(checked(text, name));
        }
    }
    std::ostringstream os;
    // The flag only stops pugixml from adding a declaration of its own; the declaration node
    // appended above is still written.
    doc.save(os, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return os.str();
}

}  // namespace Com::Ostrel::OstrelClientFrame
