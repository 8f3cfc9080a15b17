#pragma once
// Binding tables: the internal calls of the engine assembly, by full managed name
// ("ZelvaEngine.Transform::INTERNAL_get_position"), with one native function each. A table is
// two parallel arrays in static data, the names ended by a null pointer and the functions in
// the same order; several names may share one function.
//
// The core tables are numbered 1 to 52 (named in CoreBindingTables.h) and registered in that
// order when the root domain has been created, before the modules' tables. A core table may be
// assembled from parts that live in different libraries (the scripting bridge's and the
// player's binding files): each part is added by the file that holds it, under its table and
// its place within the table.

#include "Runtime/Mono/CoreBindingTables.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

struct BindingTable
{
    const char* const* names;
    const void* const* functions;
};

// Adds every name of the table to the runtime (nothing without a loaded runtime).
void RegisterBindingTable(const BindingTable& table);
int CountBindingTable(const BindingTable& table);

// Adds a part of core table `table` (1 to kCoreBindingTableCount); the parts of one table
// register in increasing `place` (a table's place names are in CoreBindingTables.h), and parts
// at one place in the order they were added. Adding the same part twice keeps one. An
// out-of-range table number is refused with a logged error.
void AddCoreBindingTable(CoreBindingTable table, int place, const BindingTable* part);
// What a binding file adds its parts of the core tables through: AddCoreBindingTable, or a
// caller's own list of the parts (the player's, which it also registers on their own).
typedef void (*CoreBindingTableAdder)(CoreBindingTable table, int place, const BindingTable* part);
void RemoveCoreBindingTable(const BindingTable* part);
// The parts of every core table in registration order: entry i holds the parts of table i + 1.
std::vector<std::vector<const BindingTable*>> GetCoreBindingTables();
// Registers every core table in order.
void RegisterCoreBindingTables();

// Constant bodies shared by the bindings of features the player does not have. They test
// nothing, not even the object they are called on; arguments are ignored.
namespace ScriptingConstant
{
uint8_t False();
uint8_t True();
void* Zero();
float ZeroFloat();
int64_t ZeroInt64();
int32_t Three();
void Nothing();
} // namespace ScriptingConstant

// One table from a list macro of (name, function) pairs: LIST(X) expands X(name, function)
// for every binding.
#define ZELVA_BINDING_TABLE_NAME(name, function) name,
#define ZELVA_BINDING_TABLE_FUNCTION(name, function) reinterpret_cast<const void*>(&function),
#define ZELVA_DEFINE_BINDING_TABLE(variable, LIST)                                                           \
    const char* const variable##Names[] = {LIST(ZELVA_BINDING_TABLE_NAME) nullptr};                          \
    const void* const variable##Functions[] = {LIST(ZELVA_BINDING_TABLE_FUNCTION) nullptr};                  \
    const BindingTable variable = {variable##Names, variable##Functions};

// The getter of a binding file's table, as its header declares it: `const BindingTable&
// getter()` giving the table `variable`.
#define ZELVA_DEFINE_BINDING_TABLE_GETTER(getter, variable)                                                  \
    const BindingTable& getter()                                                                             \
    {                                                                                                        \
        return variable;                                                                                     \
    }

// One part a binding file adds to the core tables: its table, its place there and its getter.
struct CoreBindingTablePart
{
    CoreBindingTable table;
    int place;
    const BindingTable& (*getter)();
};
// A binding file's Add...BindingTables: `void adder(CoreBindingTableAdder add)` adding the
// parts given after its name ({table, place, &getter} each), in that order.
#define ZELVA_DEFINE_BINDING_TABLE_ADDER(adder, ...)                                                         \
    void adder(CoreBindingTableAdder add)                                                                    \
    {                                                                                                        \
        for (const CoreBindingTablePart& part : std::initializer_list<CoreBindingTablePart>{__VA_ARGS__})    \
            add(part.table, part.place, &part.getter());                                                     \
    }
