#pragma once
// How readers hold a package resource: by identifier, looked up once in the client's current
// promotion context. A reference that found its resource also holds that context, so the
// resource stays alive and no new package is installed while the reference lives; keep
// references only while they are used. References order by identifier.
#include <memory>
#include <type_traits>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/promo/Resources/Resource.h"

namespace nbx
{
class PromoContext;

// The first resource of the context's list whose identifier equals id byte for byte; null for
// no context, no list or no match.
Resource* FindResource(const PromoContext* context, const nb::string& id);
// The client's current promotion context as handed out to readers; empty without a client or
// a promotion client.
std::shared_ptr<const PromoContext> GetCurrentResources();

namespace Details
{
// Logs the failed access of a reference without its context.
void ReportUnheldResource();

template <typename R> R* CastResource(Resource* resource)
{
    if (resource == nullptr)
        return nullptr;
    if constexpr (std::is_same_v<R, Resource>)
        return resource;
    else if constexpr (std::is_same_v<R, ImageResource>)
        return resource->AsImage();
    else if constexpr (std::is_same_v<R, TagResource>)
        return resource->AsTag();
    else if constexpr (std::is_same_v<R, TextResource>)
        return resource->AsText();
    else if constexpr (std::is_same_v<R, LinkResource>)
        return resource->AsLink();
    else
        return resource->AsFont();
}
} // namespace Details

// R is Resource (any kind) or one kind; a resource of another kind is not found.
template <typename R> class BasicResourceRef
{
public:
    // No identifier, no resource, no holder.
    BasicResourceRef() = default;
    explicit BasicResourceRef(const nb::string& id) : m_Id(id)
    {
        std::shared_ptr<const PromoContext> context = GetCurrentResources();
        m_Resource = Details::CastResource<R>(FindResource(context.get(), id));
        if (m_Resource != nullptr)
            m_Holder = std::move(context);
        // Otherwise the context is released here, at once.
    }

    bool IsValid() const { return m_Resource != nullptr; }
    explicit operator bool() const { return IsValid(); }
    const nb::string& GetId() const { return m_Id; }
    R* Get() const { return m_Resource; }
    const std::shared_ptr<const PromoContext>& GetHolder() const { return m_Holder; }

    // The resource; an access without a holding context is logged ("m_Resources").
    R* operator->() const
    {
        if (!m_Holder)
            Details::ReportUnheldResource();
        return m_Resource;
    }
    R& operator*() const { return *operator->(); }

    bool operator<(const BasicResourceRef& other) const { return m_Id < other.m_Id; }

private:
    nb::string m_Id;
    R* m_Resource = nullptr;
    std::shared_ptr<const PromoContext> m_Holder;
};

template <typename R> using ResourceRef = BasicResourceRef<R>;
} // namespace nbx
