/*
 * Builds a small asset bundle in memory and writes it to disk as a web stream. A bundle object and
 * one named asset are produced, linked through the bundle's preload table and container, and
 * turned into bytes by AddStored. Those bytes become a serialized file, which is wrapped in the
 * stream and saved.
 */
#include "Tools/SampleGameBuilder/SampleWebBundle.h"

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/WebStreamBuilder/WebStreamBuilder.h"

#include <fstream>
#include <vector>

const char* const kSampleWebBundleAssetPath = "assets/sample/cube.asset";
const char* const kSampleWebBundleAssetName = "Sample Web Cube";

namespace
{
// Adds one type entry for each call, which fits because the two objects stored differ in class.
// `references` must already name both objects, since the bundle points to the cube.
void AddStored(sfwriter::WriterDescription& description, Object& object, int64_t localID,
               const sfwriter::ReferenceTable& references)
{
    sfwriter::WriterType type;
    type.typeID = object.GetClassID();
    type.tree = sfwriter::BuildObjectTypeTree(object);
    description.types.push_back(std::move(type));
    sfwriter::WriterObject stored;
    stored.localID = localID;
    stored.typeID = object.GetClassID();
    stored.classID = int16_t(object.GetClassID());
    stored.data = sfwriter::WriteObjectBytesWithReferences(object, false, references);
    description.objects.push_back(std::move(stored));
}
} // namespace

bool WriteSampleWebBundle(const std::string& path, std::string& error)
{
    // The class may be registered without a factory, which Produce needs to make the cube; an
    // existing factory is kept.
    if (Object::RTTI* record = Object::ClassIDToRTTI(PreloadData::GetClassIDStatic());
        record != nullptr && record->factory == nullptr)
        record->factory = &PreloadData::PRODUCE;
    AssetBundle* bundle = static_cast<AssetBundle*>(
        Object::Produce(AssetBundle::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    PreloadData* cube = static_cast<PreloadData*>(
        Object::Produce(PreloadData::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (bundle == nullptr || cube == nullptr)
    {
        error = "cannot make the web bundle's objects";
        return false;
    }
    bundle->m_AssetBundleName = "sample";
    cube->SetName(kSampleWebBundleAssetName);
    AssetInfo info;
    info.asset = PPtr<Object>(cube);
    // The asset's slice of the preload table starts at entry 0 and is one long: the cube itself,
    // pushed below.
    info.preloadIndex = 0;
    info.preloadSize = 1;
    bundle->m_PreloadTable.push_back(PPtr<Object>(cube));
    bundle->m_Container.Insert(kSampleWebBundleAssetPath, info);
    sfwriter::ReferenceTable references;
    // These identifiers must equal those passed to AddStored, or the bundle's references would
    // miss the cube.
    references[bundle->GetInstanceID()].localIdentifierInFile = 1;
    references[cube->GetInstanceID()].localIdentifierInFile = 2;
    sfwriter::WriterDescription description;
    AddStored(description, *bundle, 1, references);
    AddStored(description, *cube, 2, references);
    // The description holds the written bytes by now, so the objects can go.
    Object::DestroyObjectLocked(bundle);
    Object::DestroyObjectLocked(cube);
    const std::vector<uint8_t> file = sfwriter::WriteSerializedFile(description);
    const std::vector<uint8_t> stream =
        webstreambuilder::BuildWebStream({{"CAB-sample-web", std::string(file.begin(), file.end())}});
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    // A failed open also ends here, as writing to an unopened stream leaves it failed.
    if (!out)
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
