#pragma once
// Shared set-up of the material tests: the object classes a material needs, a stand-in
// shader asset holding a parsed ShaderLab shader, and stream helpers.

#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Shaders/CGProgram.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Shaders/ShaderLabParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace materialtest
{
// A shader asset for the tests (class ID 17 is free in the engine table): its parsed form.
class MaterialTestShader : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(MaterialTestShader, "MaterialTestShader", NamedObject, 17, false, false)
public:
    MaterialTestShader(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    std::unique_ptr<ShaderLab::ParsedShader> parsed;
    bool supported = true;
};

inline ShaderLab::ParsedShader* MaterialTestParsedForm(Object* shader)
{
    MaterialTestShader* test = dynamic_zelva_object_cast<MaterialTestShader>(shader);
    return test != nullptr ? test->parsed.get() : nullptr;
}

// The default shader of the tests (null: none).
inline MaterialTestShader*& MaterialTestDefaultShader()
{
    static MaterialTestShader* shader = nullptr;
    return shader;
}

// Owns the property-name table for one test when no one else has built it (other tests of
// the program expect it absent).
struct MaterialTestNames
{
    MaterialTestNames() : owns(!IsPropertyNameTableInitialized()) { InitializePropertyNameTable(nullptr); }
    ~MaterialTestNames()
    {
        if (owns)
            CleanupPropertyNameTable(nullptr);
    }
    MaterialTestNames(const MaterialTestNames&) = delete;
    bool owns;
};

// The shader access of the tests, installed again on every use: the shader class installs
// its own when the class table is (re)initialised by other tests of the program.
inline void InstallMaterialTestShaderAccess()
{
    MaterialShaderAccess access;
    access.getParsedForm = &MaterialTestParsedForm;
    access.isSupported = [](Object* shader)
    {
        MaterialTestShader* test = dynamic_zelva_object_cast<MaterialTestShader>(shader);
        return test != nullptr && test->supported;
    };
    access.getDefaultShader = []() -> Object* { return MaterialTestDefaultShader(); };
    SetMaterialShaderAccess(access);
}

// Classes once per process; the shader access on every call.
inline void EnsureMaterialClasses()
{
    static bool done = false;
    if (!done)
    {
        done = true;
        Object::StaticInitialize();
        EditorExtension::RegisterClass();
        NamedObject::RegisterClass();
        Zelva::Material::RegisterClass();
        MaterialTestShader::RegisterClass();
        TextAsset::RegisterClass();
        CGProgram::RegisterClass();
        Object::InitializeAllClasses();
        Zelva::Material::InitializeClass();
    }
    InstallMaterialTestShaderAccess();
}

template <class T> T* ProduceMaterialTestObject()
{
    EnsureMaterialClasses();
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Owns an object of the tests.
template <class T> struct MaterialTestHolder
{
    T* object = ProduceMaterialTestObject<T>();
    MaterialTestHolder() = default;
    MaterialTestHolder(const MaterialTestHolder&) = delete;
    ~MaterialTestHolder()
    {
        object->MainThreadCleanup();
        Object::DestroySingleObject(object);
    }
    T* operator->() const { return object; }
    T& operator*() const { return *object; }
};
typedef MaterialTestHolder<Zelva::Material> MaterialHolder;

// A shader asset parsed from the text on the current device.
struct MaterialTestShaderHolder : MaterialTestHolder<MaterialTestShader>
{
    explicit MaterialTestShaderHolder(const char* text, int renderer)
    {
        ShaderErrors errors;
        std::unique_ptr<ShaderLab::ParserShader> tree;
        object->parsed.reset(ShaderLab::ParseShader(text, std::strlen(text), tree, errors, renderer));
        EXPECT_NE(object->parsed, nullptr) << text;
    }
};

inline ShaderLab::FastPropertyName MaterialTestName(const char* text)
{
    ShaderLab::FastPropertyName name;
    name.Init(text);
    return name;
}

template <bool kSwap> std::vector<uint8_t> WriteMaterialBytes(Object& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    EXPECT_TRUE(streamtest::WriteStreamed<kSwap>(object, bytes));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

template <bool kSwap> void ReadMaterialBytes(Object& object, const std::vector<uint8_t>& bytes)
{
    streamtest::ReadStreamed<kSwap>(object, bytes);
}

// Little-endian stream builder for expected bytes.
struct MaterialByteBuilder
{
    std::vector<uint8_t> bytes;
    MaterialByteBuilder& U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    MaterialByteBuilder& U64(uint64_t value)
    {
        for (int i = 0; i < 8; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    MaterialByteBuilder& F32(float value)
    {
        uint32_t word;
        std::memcpy(&word, &value, 4);
        return U32(word);
    }
    // Length, bytes, zeros to a multiple of 4.
    MaterialByteBuilder& Text(const std::string& text)
    {
        U32(uint32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
};
} // namespace materialtest
