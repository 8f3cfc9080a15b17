#pragma once
// A fixed-depth stack of matrices that saves and restores the device matrices around
// script-driven immediate drawing. A push stores the saved matrix in the current slot and
// moves on; between a push and its pop the device, not the stack, holds the matrix in use,
// so the pop brings back the pushed matrix as the current one.

#include "Runtime/Foundation/Math/Matrix4x4.h"

class MatrixStack
{
public:
    enum
    {
        kMaxDepth = 16
    };
    MatrixStack() { Reset(); }
    // Depth 1 with the identity.
    void Reset();
    // At most kMaxDepth - 1 pushes; a further one logs an error and changes nothing.
    void Push(const Matrix4x4f& matrix);
    // Logs an error and changes nothing at depth 1.
    void Pop();
    const Matrix4x4f& GetMatrix() const { return m_Matrices[m_Depth - 1]; }
    int GetDepth() const { return m_Depth; }

private:
    Matrix4x4f m_Matrices[kMaxDepth];
    int m_Depth = 1;
};

// The stacks of the graphics device's world, view and projection matrices.
MatrixStack& GetWorldMatrixStack();
MatrixStack& GetViewMatrixStack();
MatrixStack& GetProjectionMatrixStack();
