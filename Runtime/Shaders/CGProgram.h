#pragma once
// CGProgram (class 109): a legacy program asset the class registry still knows. It loads and
// saves exactly like a text asset; its two extra texts are neither stored nor read.

#include "Runtime/Mono/TextAsset.h"

#include <string>

class CGProgram : public TextAsset
{
    ZELVA_DECLARE_OBJECT_CLASS(CGProgram, "CGProgram", TextAsset, 109, false, false)
public:
    CGProgram(MemLabelId label, ObjectCreationMode mode);
    ~CGProgram() override;

    const std::string& GetFirstExtraText() const { return m_ExtraTextA; }
    const std::string& GetSecondExtraText() const { return m_ExtraTextB; }

private:
    std::string m_ExtraTextA;
    std::string m_ExtraTextB;
};
