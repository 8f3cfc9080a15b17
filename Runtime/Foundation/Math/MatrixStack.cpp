/*
 * Keeps three global stacks of saved matrices, for world, view and projection. Push fills slot
 * m_Depth - 1 before advancing, so the matching Pop lands on that slot and GetMatrix returns it.
 */
#include "Runtime/Foundation/Math/MatrixStack.h"

#include "Runtime/Foundation/Log/LogAssert.h"

void MatrixStack::Reset()
{
    m_Depth = 1;
    m_Matrices[0] = Matrix4x4f::identity;
}

void MatrixStack::Push(const Matrix4x4f& matrix)
{
    if (m_Depth >= kMaxDepth)
    {
        ErrorString("Matrix stack full depth reached");
        return;
    }
    m_Matrices[m_Depth - 1] = matrix;
    ++m_Depth;
}

void MatrixStack::Pop()
{
    if (m_Depth <= 1)
    {
        ErrorString("Matrix stack empty");
        return;
    }
    --m_Depth;
}

namespace
{
// The constructors copy Matrix4x4f::identity, which is constexpr and therefore already set when
// these globals are initialised.
MatrixStack g_WorldMatrixStack;
MatrixStack g_ViewMatrixStack;
MatrixStack g_ProjectionMatrixStack;
} // namespace

MatrixStack& GetWorldMatrixStack()
{
    return g_WorldMatrixStack;
}

MatrixStack& GetViewMatrixStack()
{
    return g_ViewMatrixStack;
}

MatrixStack& GetProjectionMatrixStack()
{
    return g_ProjectionMatrixStack;
}
