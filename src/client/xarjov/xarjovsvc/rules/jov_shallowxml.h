// An XML document that may come from anyone.
#pragma once

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <string>

// TinyXML recurses once for each level of nesting and knows no limit. Counting tags beforehand would not do, since
// comments, attributes and entities can hide any of them from the parser. But every element asks for its document
// before it reads on. When it does so from too far down the stack, this document wipes its text: the parser finds
// that the text has ended, reports an error and unwinds.
class CShallowXmlDocument final : public TiXmlDocument
{
public:
    explicit CShallowXmlDocument(std::string text) : m_text(std::move(text)), m_stackAtStart(StackPosition())
    {
        Parse(m_text.c_str());
        m_text.clear();
    }

    using TiXmlDocument::ToDocument;
    const TiXmlDocument* ToDocument() const override
    {
        if (StackPosition() + STACK_ALLOWANCE < m_stackAtStart)
            std::ranges::fill(m_text, '\0');
        return this;
    }

private:
    static constexpr uintptr_t STACK_ALLOWANCE = 32 * 1024; // some hundred levels

    static uintptr_t StackPosition() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

    mutable std::string m_text;
    uintptr_t m_stackAtStart;
};
