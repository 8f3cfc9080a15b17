#pragma once
// TextAsset (class 49): a named asset holding a text of any bytes and the path it came from.

#include "Runtime/Objects/BaseClasses/NamedObject.h"

#include <string>

class TextAsset : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(TextAsset, "TextAsset", NamedObject, 49, false, false)
public:
    TextAsset(MemLabelId label, ObjectCreationMode mode);
    ~TextAsset() override;

    // SetScriptText with invalid text not kept.
    virtual bool SetScript(const std::string& text);
    // The text becomes the script; text the runtime cannot turn into a managed string (not
    // UTF-8) keeps only its bytes below 0x7F unless keepInvalidText is set.
    virtual bool SetScriptText(const std::string& text, bool keepInvalidText);
    // The class name of a script asset; empty for a plain text asset.
    virtual std::string GetScriptClassName() const;

    // Sets the text without any test.
    void AssignScript(const std::string& text) { m_Script = text; }
    const std::string& GetScript() const { return m_Script; }
    const std::string& GetPathName() const { return m_PathName; }
    void SetPathName(const std::string& path) { m_PathName = path; }

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Script, "m_Script", 0x4000001);
        transfer.Transfer(m_PathName, "m_PathName", 1);
    }

protected:
    std::string m_PathName;
    std::string m_Script;
};
