#pragma once
// Forward declarations of the transfer back ends that every serializable class's
// VirtualRedirectTransfer operations name.

template <bool kSwap> class StreamedBinaryWrite;
template <bool kSwap> class StreamedBinaryRead;
class SafeBinaryRead;
class ProxyTransfer;
class RemapPPtrTransfer;
