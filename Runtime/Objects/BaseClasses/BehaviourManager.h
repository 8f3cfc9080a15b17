#pragma once
// The per-frame services that call Update, FixedUpdate or LateUpdate on the behaviours
// registered with them, grouped by execution order (ascending). Behaviours may be added,
// removed, enabled or disabled from inside the calls: a behaviour added during a dispatch
// waits for the next one, a behaviour removed during it is not called later in it.
// Main thread only; no allocation per frame.

#include <cstdint>
#include <map>

class Behaviour;

// An intrusive node of a circular doubly linked list, owned by the object it stands for.
// A node is unlinked when both links are null; a list head links to itself when empty.
template <typename T> class ListNode
{
public:
    explicit ListNode(T* data = nullptr) : m_Prev(nullptr), m_Next(nullptr), m_Data(data) {}
    // A node that dies while listed takes itself out, so no list keeps a dangling link.
    ~ListNode() { RemoveFromList(); }
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    bool IsInList() const { return m_Prev != nullptr; }
    void RemoveFromList()
    {
        if (!IsInList())
            return;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = nullptr;
        m_Next = nullptr;
    }
    T* GetData() const { return m_Data; }
    void SetData(T* data) { m_Data = data; }
    ListNode* GetNext() const { return m_Next; }
    ListNode* GetPrev() const { return m_Prev; }

private:
    template <typename U> friend class List;
    ListNode* m_Prev;
    ListNode* m_Next;
    T* m_Data;
};

// The head of a circular list of ListNode<T>.
template <typename T> class List
{
public:
    typedef ListNode<T> Node;
    List() { m_Root.m_Prev = m_Root.m_Next = &m_Root; }
    ~List() { Clear(); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    bool empty() const { return m_Root.m_Next == &m_Root; }
    Node* front() const { return m_Root.m_Next; }
    Node* end() { return &m_Root; }
    void push_back(Node& node)
    {
        node.RemoveFromList();
        node.m_Prev = m_Root.m_Prev;
        node.m_Next = &m_Root;
        m_Root.m_Prev->m_Next = &node;
        m_Root.m_Prev = &node;
    }
    void push_front(Node& node)
    {
        node.RemoveFromList();
        node.m_Prev = &m_Root;
        node.m_Next = m_Root.m_Next;
        m_Root.m_Next->m_Prev = &node;
        m_Root.m_Next = &node;
    }
    // Moves every node of the other list, in order, to the end of this one.
    void append(List& other)
    {
        if (other.empty())
            return;
        Node* first = other.m_Root.m_Next;
        Node* last = other.m_Root.m_Prev;
        first->m_Prev = m_Root.m_Prev;
        m_Root.m_Prev->m_Next = first;
        last->m_Next = &m_Root;
        m_Root.m_Prev = last;
        other.m_Root.m_Prev = other.m_Root.m_Next = &other.m_Root;
    }
    // Unlinks every node (clearing its links).
    void Clear()
    {
        while (!empty())
            m_Root.m_Next->RemoveFromList();
    }
    int size_slow() const
    {
        int count = 0;
        for (const Node* n = m_Root.m_Next; n != &m_Root; n = n->m_Next)
            ++count;
        return count;
    }

private:
    Node m_Root;
};

typedef ListNode<Behaviour> BehaviourListNode;

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    // Frees the list heads; behaviours still listed are only unlinked, not told.
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    // Calls this manager's method on every registered behaviour.
    virtual void Update() = 0;

    // Appends the node to the pending list of its execution order (taking it out of any
    // list first); it joins the calls at the next dispatch.
    void AddBehaviour(BehaviourListNode& node, int executionOrder);
    // Unlinks the node from whatever list holds it; nothing when it is unlinked.
    void RemoveBehaviour(BehaviourListNode& node);
    // Moves each order's pending list to the end of its active list.
    void IntegrateLists();

    // Number of execution orders that have lists (they are kept for the manager's life).
    int GetExecutionOrderCount() const { return static_cast<int>(m_Lists.size()); }

protected:
    struct Lists
    {
        List<Behaviour> active;
        List<Behaviour> pending;
    };
    typedef std::map<int, Lists> ListMap;

    // The dispatch: for each order, every node of the active list, each moved back to the
    // end of the active list just before its behaviour is called.
    template <void (Behaviour::*Method)()> void CommonUpdate();

    ListMap m_Lists;
};

// Update once per frame, in the update phase.
class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// FixedUpdate once per fixed step.
class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// LateUpdate once per frame, after the update phase.
class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Update once per frame, after the late-update phase and the skinned-mesh update.
class UpdateManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// The four managers, created by Behaviour::InitializeClass and destroyed by
// Behaviour::CleanupClass.
BaseBehaviourManager& GetBehaviourManager();
BaseBehaviourManager& GetFixedBehaviourManager();
BaseBehaviourManager& GetLateBehaviourManager();
BaseBehaviourManager& GetUpdateManager();
