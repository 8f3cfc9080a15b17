/*
 * Keeps slots and records linked by index: a slot stores the position of its record and of its own
 * list entry, so detaching blanks both in place and the other slots' indexes stay valid until
 * ClearRecords empties the lists.
 */
#include "Runtime/UI/UIRenderRecord.h"

void CanvasRenderData::AddRecord(UIRecordSlot& slot)
{
    slot.renderData = this;
    // Both indexes are read before the appends, so they name the elements about to be added: with
    // three records present, the slot gets index 3.
    slot.recordIndex = static_cast<int>(m_Records.size());
    slot.slotIndex = static_cast<int>(m_Slots.size());
    m_Records.push_back(UIRenderRecord());
    m_Slots.push_back(&slot);
    SetFlags(kCanvasGeometryDirty | kCanvasRecollect);
}

void CanvasRenderData::DetachSlot(UIRecordSlot& slot)
{
    if (slot.IsAttached())
    {
        if (slot.renderData == this && slot.recordIndex >= 0 &&
            static_cast<size_t>(slot.recordIndex) < m_Records.size())
            m_Records[static_cast<size_t>(slot.recordIndex)].ReleaseMeshData();
        if (slot.renderData == this && slot.slotIndex >= 0 &&
            static_cast<size_t>(slot.slotIndex) < m_Slots.size())
            m_Slots[static_cast<size_t>(slot.slotIndex)] = nullptr;
        slot.Reset();
    }
    SetFlags(kCanvasGeometryDirty | kCanvasRecollect);
}

void CanvasRenderData::ClearRecords()
{
    for (UIRecordSlot* slot : m_Slots)
        if (slot != nullptr && slot->renderData == this)
            slot->Reset();
    m_Slots.clear();
    for (UIRenderRecord& record : m_Records)
        record.ReleaseMeshData();
    m_Records.clear();
    m_VertexTotal = 0;
    m_IndexTotal = 0;
}

void CanvasRenderData::Release()
{
    ClearRecords();
    m_Slots.clear_dealloc();
    m_Records.clear_dealloc();
}
