// Reads arbitrary bytes as stored type trees (serialized-file metadata) in both layouts and
// byte orders, then walks every tree read: names, children, siblings, parents, paths and
// equality. Node and child counts are checked against the bytes that remain, so a tree never
// has more nodes than the input could describe.
#include "Runtime/Serialization/TypeTree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void WalkTree(const TypeTree& tree)
{
    const size_t count = tree.GetNodes().size();
    for (size_t i = 0; i < count; ++i)
    {
        const TypeTreeIterator it(&tree, i);
        // Every reference resolves to a terminated text inside its buffer.
        volatile size_t lengths = std::strlen(it.Type()) + std::strlen(it.Name());
        (void)lengths;
        TypeTreeIterator child = it.Children();
        if (!child.IsNull() && child.Parent() != it)
            abort();
        // Siblings follow one another, each further on in the array.
        size_t last = i;
        for (int n = 0; !child.IsNull() && n < 64; child = child.Next(), ++n)
        {
            if (child.GetNodeIndex() <= last)
                abort();
            last = child.GetNodeIndex();
        }
        (void)it.GetByteOffset();
    }
    const TypeTreeIterator root = tree.Root();
    const char* firstChild = root.Children().IsNull() ? "" : root.Children().Name();
    std::string path = std::string(firstChild) + ".data.size";
    (void)FindByPath(root, firstChild);
    (void)FindByPath(root, path.c_str());
    if (!(tree == tree))
        abort();
    TypeTree copy = tree;
    if (copy != tree)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the format version (its low 4 bits: 0-15, both layouts) and the
    // byte order.
    const int version = data[0] & 0x0F;
    const bool swap = (data[0] & 0x10) != 0;
    const uint8_t* cursor = data + 1;
    const uint8_t* end = data + size;
    // Metadata holds one tree after another.
    for (int i = 0; i < 4 && cursor < end; ++i)
    {
        TypeTree tree;
        const uint8_t* before = cursor;
        if (!ReadTypeTree(tree, cursor, end, version, swap))
            break;
        if (cursor < before || cursor > end)
            abort();
        // A node needs at least two bytes of the nested layout or 24 of the flat one.
        if (tree.GetNodes().size() > size_t(cursor - before) / 2 + 1)
            abort();
        WalkTree(tree);
        if (cursor == before)
            break;
    }
    return 0;
}
