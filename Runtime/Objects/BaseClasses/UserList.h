#pragma once
// Two-sided links between an object and the objects that use it, so that the used object can
// tell its users by message when it changes, and either side can unlink itself in constant
// time. Each end records where its partner keeps the matching entry.
//
// A UserListNode is an end that is in at most one list; a UserList is an end with any number
// of links, to nodes or to other lists. For an entry (other, i) of list L at index k: when i is
// -1 the other end is a node whose list is L and whose index is k; otherwise the other end is a
// list whose entry i is (L, k).

#include "Runtime/Foundation/Containers/dynamic_array.h"

class Object;
struct MessageIdentifier;
struct MessageData;
class UserList;

class UserListBase
{
public:
    struct Entry
    {
        UserListBase* other;
        // The index of the matching entry in the other list, or -1 when the other end is a node.
        int indexInOther;
    };

    explicit UserListBase(Object* target) : m_Target(target) {}
    UserListBase(const UserListBase&) = delete;
    UserListBase& operator=(const UserListBase&) = delete;

    // The object that owns this end of the links.
    Object* GetTarget() const { return m_Target; }

protected:
    Object* m_Target;
};

class UserListNode : public UserListBase
{
public:
    explicit UserListNode(Object* target) : UserListBase(target) {}
    // Unlinks first, so the list never keeps an entry for a node that is gone.
    ~UserListNode() { Clear(); }

    bool IsInList() const { return m_List != nullptr; }
    UserList* GetList() const { return m_List; }
    int GetIndex() const { return m_Index; }
    // Leaves the list it is in, if any.
    void Clear();

private:
    friend class UserList;
    UserList* m_List = nullptr;
    int m_Index = -1;
};

class UserList : public UserListBase
{
public:
    explicit UserList(Object* target) : UserListBase(target) {}
    // Unlinks every partner first, so none keeps a link to a list that is gone.
    ~UserList() { Clear(); }

    int GetSize() const { return static_cast<int>(m_Entries.size()); }
    void Reserve(int count) { m_Entries.reserve(static_cast<size_t>(count)); }
    const Entry& GetEntry(int index) const { return m_Entries[static_cast<size_t>(index)]; }

    // Moves the node here (out of the list it was in).
    void AddUser(UserListNode& node);
    // Links two lists, one entry on each side. A list is not linked to itself.
    void AddUser(UserList& other);
    // Removes entry i by moving the last entry into its place and telling the moved entry's
    // partner its new index. The partner of the removed entry is not told.
    void RemoveIndex(int index);
    // The partner's record of entry i: a node's (its list, its index), or the matching entry of
    // a partner list (this list and i).
    Entry GetEntryInOther(int index) const;
    // Unlinks every partner, then frees the entries.
    void Clear();

    // Delivers the message to the targets of all partners whose class handles it, from the last
    // entry to the first. A partner may unlink itself (or others) while it handles the message:
    // the walk goes on below min(size, current index), so no partner is skipped for it or
    // visited twice.
    void SendMessage(const MessageIdentifier& message, MessageData& data);
    void SendMessage(const MessageIdentifier& message);

private:
    dynamic_array<Entry> m_Entries;
};
