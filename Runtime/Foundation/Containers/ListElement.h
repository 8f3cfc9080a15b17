#pragma once
// The engine's intrusive doubly linked list node. A list is a root element whose links
// point to itself while the list is empty; the root's next is the first element and its
// previous the last. An element outside any list has both links null.

class ListElement
{
public:
    ListElement() = default;
    ListElement(const ListElement&) = delete;
    ListElement& operator=(const ListElement&) = delete;

    bool IsInList() const { return m_Prev != nullptr; }

    // Joins the neighbours and clears both links; false when the element was not linked.
    bool RemoveFromList()
    {
        if (!IsInList())
            return false;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = nullptr;
        m_Next = nullptr;
        return true;
    }

    // Links the element just before pos, first taking it out of any list. Inserting before
    // a root appends at the end; before the root's next, at the front. Nothing happens
    // when pos is the element itself.
    void InsertInList(ListElement* pos)
    {
        if (pos == this)
            return;
        RemoveFromList();
        m_Prev = pos->m_Prev;
        m_Next = pos;
        m_Prev->m_Next = this;
        pos->m_Prev = this;
    }

    // Makes this element an empty list's root.
    void InitializeAsRoot()
    {
        m_Prev = this;
        m_Next = this;
    }

    ListElement* GetPrev() const { return m_Prev; }
    ListElement* GetNext() const { return m_Next; }

private:
    ListElement* m_Prev = nullptr;
    ListElement* m_Next = nullptr;
};
