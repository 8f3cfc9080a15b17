#pragma once
// The canvas as its renderers see it: the render data that holds their records. Main thread
// only.

#include "Runtime/UI/UIRenderRecord.h"

class Canvas
{
public:
    CanvasRenderData& GetRenderData() { return m_RenderData; }
    const CanvasRenderData& GetRenderData() const { return m_RenderData; }

private:
    CanvasRenderData m_RenderData;
};
