// A small JSON value with a parser and a writer, enough for the language server's messages.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

class Json {
public:
    enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };

    Json() = default;
    Json(std::nullptr_t) {}
    Json(bool b) : m_type(Type::kBool), m_bool(b) {}
    Json(int n) : m_type(Type::kNumber), m_number(n) {}
    Json(double n) : m_type(Type::kNumber), m_number(n) {}
    Json(const char* s) : m_type(Type::kString), m_string(s) {}
    Json(std::string s) : m_type(Type::kString), m_string(std::move(s)) {}
    static Json Array() { Json j; j.m_type = Type::kArray; return j; }
    static Json Object() { Json j; j.m_type = Type::kObject; return j; }

    Type GetType() const { return m_type; }
    bool IsNull() const { return m_type == Type::kNull; }
    const std::string& Str() const { return m_string; }
    double Number() const { return m_number; }
    int Int() const { return static_cast<int>(m_number); }
    const std::vector<Json>& Items() const { return m_items; }

    // Object members: a missing one reads as null.
    const Json& operator[](const std::string& key) const;
    Json& Set(const std::string& key, Json value);
    Json& Push(Json value);

    std::string Dump() const;
    // Null with `ok` false when the text is not JSON.
    static Json Parse(std::string_view text, bool& ok);

private:
    Type m_type = Type::kNull;
    bool m_bool = false;
    double m_number = 0;
    std::string m_string;
    std::vector<Json> m_items;
    std::vector<std::pair<std::string, Json>> m_members;
};

}  // namespace kestrel
