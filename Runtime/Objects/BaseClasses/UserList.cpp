#include "Runtime/Objects/BaseClasses/UserList.h"

#include "Runtime/Objects/BaseClasses/MessageHandler.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Foundation/Utilities/PrefetchMemory.h"

#include <algorithm>

void UserListNode::Clear()
{
    if (m_List == nullptr)
        return;
    m_List->RemoveIndex(m_Index);
    m_List = nullptr;
    m_Index = -1;
}

void UserList::AddUser(UserListNode& node)
{
    node.Clear();
    node.m_List = this;
    node.m_Index = GetSize();
    m_Entries.push_back(Entry{&node, -1});
}

void UserList::AddUser(UserList& other)
{
    if (&other == this)
        return;
    const int indexHere = GetSize();
    const int indexThere = other.GetSize();
    m_Entries.push_back(Entry{&other, indexThere});
    other.m_Entries.push_back(Entry{this, indexHere});
}

void UserList::RemoveIndex(int index)
{
    const int last = GetSize() - 1;
    if (index < 0 || index > last)
        return;
    if (index != last)
    {
        const Entry moved = m_Entries[static_cast<size_t>(last)];
        m_Entries[static_cast<size_t>(index)] = moved;
        if (moved.indexInOther == -1)
            static_cast<UserListNode*>(moved.other)->m_Index = index;
        else
            static_cast<UserList*>(moved.other)
                ->m_Entries[static_cast<size_t>(moved.indexInOther)]
                .indexInOther = index;
    }
    m_Entries.resize_uninitialized(static_cast<size_t>(last));
    // The next removal (but of the last entry) moves the new last entry and writes to its
    // partner, another object: a list that many objects use and that they leave in the order
    // they joined (a shared asset's users destroyed as they were made) asks for that partner
    // now, and for the entry the removal after writes in the partner before it, whose line
    // this removal asked for.
    if (last >= 2)
    {
        const Entry& following = m_Entries[static_cast<size_t>(last) - 2];
        const Entry& next = m_Entries[static_cast<size_t>(last) - 1];
        if (next.indexInOther != -1)
            PrefetchForRead(
                &static_cast<UserList*>(next.other)->m_Entries[static_cast<size_t>(next.indexInOther)]);
        PrefetchForRead(following.other);
    }
    else if (last == 1)
        PrefetchForRead(m_Entries[0].other);
}

UserListBase::Entry UserList::GetEntryInOther(int index) const
{
    const Entry& entry = m_Entries[static_cast<size_t>(index)];
    if (entry.indexInOther == -1)
    {
        const UserListNode* node = static_cast<const UserListNode*>(entry.other);
        return Entry{node->m_List, node->m_Index};
    }
    return static_cast<const UserList*>(entry.other)->m_Entries[static_cast<size_t>(entry.indexInOther)];
}

void UserList::Clear()
{
    // Each entry is read when its turn comes: a partner's removal may move one of the partner's
    // entries that links back here, and then fixes that entry's index in this list first.
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const Entry entry = m_Entries[i];
        if (entry.indexInOther == -1)
        {
            UserListNode* node = static_cast<UserListNode*>(entry.other);
            node->m_List = nullptr;
            node->m_Index = -1;
        }
        else
            static_cast<UserList*>(entry.other)->RemoveIndex(entry.indexInOther);
    }
    m_Entries.clear_dealloc();
}

void UserList::SendMessage(const MessageIdentifier& message, MessageData& data)
{
    for (int i = GetSize() - 1; i >= 0;)
    {
        SendMessageIfHandled(m_Entries[static_cast<size_t>(i)].other->GetTarget(), message, data);
        i = std::min(GetSize(), i) - 1;
    }
}

void UserList::SendMessage(const MessageIdentifier& message)
{
    MessageData data;
    SendMessage(message, data);
}
