#pragma once
// Base of the library's JSON documents (promotion configuration, package manifest, composite
// image description). A derived document reads and writes its own fields through Parse and
// Serialize; the base wraps them in the checksum wrapper every such document travels in:
//
//     {"checksum": "<40 hexadecimal digits>", "content": { ...the document... }}
//
// The checksum is the SHA-1 of the content serialised by picojson without indentation,
// followed directly by kIntegrityText. It is written in upper case and read in either case.
// Reading does not compare the carried checksum with the content: downloaded documents are
// verified against the digest the service announces, before they are parsed.
#include <array>
#include <cstdint>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Utilities/JsonReader.h"

namespace nbx
{
class Manifest
{
public:
    using Checksum = std::array<uint8_t, 20>;

    // Appended to the content's text before hashing; never stored in a file. The promotion
    // service hashes with the same text.
    static constexpr char kIntegrityText[] = "NimboPromo/content-integrity/Zelva-64/7c1e4a9f/2b5d8";
    static_assert(sizeof(kIntegrityText) - 1 == 52, "the integrity text is 52 characters");
    // Bytes reserved for the content's text when neither the caller nor a parse gave a hint.
    static constexpr uint32_t kDefaultSizeHint = 16384;
    // Added to the parsed text's length to make the size hint of the next serialisation.
    static constexpr uint32_t kSizeHintMargin = 1024;

    Manifest() = default;
    virtual ~Manifest() = default;
    Manifest(const Manifest&) = default;
    Manifest& operator=(const Manifest&) = default;

    // Reads the document's fields from the wrapper's "content" object. The base reads nothing
    // and fails.
    virtual bool Parse(JsonReader& reader, const picojson::value& content);
    // Writes the document's fields into a new object. The base writes an empty object.
    virtual picojson::value Serialize();

    // The wrapper for the current fields. sizeHint 0 keeps the stored hint (16384 when none).
    picojson::value SerializeChecked(uint32_t sizeHint);
    // Parses a wrapper text into the document, the checksum and the derived fields. On failure
    // the reader's text explains why (see GetParseErrors); derived fields may be partly
    // filled and the document must be discarded.
    bool ParseChecked(const nb::string& text, JsonReader& reader);
    // The same with a reader of its own, whose text GetParseErrors keeps.
    bool ParseChecked(const nb::string& text);
    // When dirty: rebuilds the wrapper and its checksum and clears the flag.
    void UpdateChecksum(uint32_t sizeHint);
    void MarkDirty() { m_Dirty = true; }

    // SHA-1 of the text as 40 upper-case hexadecimal digits.
    static nb::string ComputeChecksum(const nb::string& text);
    // Decodes exactly 40 hexadecimal digits (either case, any other character counts as 0).
    // Another length adds "Invalid checksum length." and fails with out unchanged.
    static bool ParseChecksum(JsonReader& reader, const nb::string& text, Checksum& out);

    // The wrapper last parsed or produced; null before.
    const picojson::value& GetDocument() const { return m_Document; }
    // The digest the wrapper last parsed or produced carried; zero before.
    const Checksum& GetChecksum() const { return m_Checksum; }
    bool IsDirty() const { return m_Dirty; }
    uint32_t GetSizeHint() const { return m_SizeHint; }
    // The reader's text of the last ParseChecked without a reader of the caller's.
    const nb::string& GetParseErrors() const { return m_ParseErrors; }

private:
    picojson::value m_Document;
    Checksum m_Checksum{};
    bool m_Dirty = false;
    uint32_t m_SizeHint = 0;
    nb::string m_ParseErrors;
};
} // namespace nbx
