// The rotor's tiles (a promoted game's texts, link, image and tag descriptions, with a pool of
// built tag widgets) and the slot widgets that show them on the row.
#include <cmath>
#include <cstdio>

#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/promo/Resources/ResourceRef.h"
#include "Plugin/promo/UI/GfxContext.h"
#include "Plugin/promo/UI/GfxObject.h"
#include "Plugin/promo/UI/UI.h"
#include "Plugin/promo/UI/Widgets/BasicWidgets.h"
#include "Plugin/promo/UI/Widgets/Rotor.h"
#include "Plugin/promo/Utilities/RunTimeVariables.h"

namespace nbx
{
// --- tile ----------------------------------------------------------------------------------------
RotorWidget::Tile::Tile(RotorWidget* rotor, const nb::string& id) : m_Rotor(rotor), m_Id(id)
{
    ReloadResources();
}

RotorWidget::Tile::~Tile()
{
    for (auto& entry : m_TagPool)
        for (TagWidget* tag : entry.second)
            tag->Destroy();
    m_TagPool.clear();
}

void RotorWidget::Tile::ReloadResources()
{
    static const char* const kFunction = "nbx::RotorWidget::Tile::ReloadResources";
    const nb::string titleId = "text.tile.title." + m_Id;
    const nb::string subtitleId = "text.tile.subtitle." + m_Id;
    const nb::string linkId = "link.tile." + m_Id;
    const nb::string imageId = "image.tile." + m_Id;
    ResourceRef<TextResource> title(titleId);
    ResourceRef<TextResource> subtitle(subtitleId);
    ResourceRef<LinkResource> link(linkId);
    UI* ui = m_Rotor != nullptr ? m_Rotor->GetUI() : nullptr;
    GfxContext* context = ui != nullptr ? ui->GetContext() : nullptr;
    std::shared_ptr<GfxImage> image = context != nullptr ? context->GetImage(imageId) : nullptr;
    if (title && subtitle && link && image)
    {
        m_Title = title->GetText();
        m_Subtitle = subtitle->GetText();
        m_Link = link->GetUri();
        m_Image = std::move(image);
        m_Ready = true;
        return;
    }
    const std::pair<bool, const nb::string*> checks[] = {{title.IsValid(), &titleId},
                                                         {subtitle.IsValid(), &subtitleId},
                                                         {link.IsValid(), &linkId},
                                                         {bool(image), &imageId}};
    for (const auto& check : checks)
        if (!check.first)
            nbprv::LogError(__FILE__, __LINE__, kFunction, 0, "Tile \"%s\": Missing resource: %s",
                            m_Id.c_str(), check.second->c_str());
    m_Ready = false;
    m_Image.reset();
}

bool RotorWidget::Tile::AddTagDescriptor(const picojson::value& description, TagCreator creator)
{
    static const char* const kFunction = "nbx::RotorWidget::Tile::AddTagDescriptor";
    if (!description.is<picojson::object>() || !description.contains("id") ||
        !description.get("id").is<std::string>() || description.get("id").get<std::string>().empty())
    {
        nbprv::LogError(__FILE__, __LINE__, kFunction, 0, "Dashboard: could not create tag - wrong def");
        return false;
    }
    if (!creator)
        return false;
    TagDescriptor descriptor;
    descriptor.name = description.get("id").get<std::string>();
    descriptor.creator = std::move(creator);
    if (description.contains("params") && description.get("params").is<picojson::object>())
    {
        const picojson::object& params = description.get("params").get<picojson::object>();
        for (const auto& [key, value] : params) // picojson objects are ordered by key
        {
            const nb::string name = "tagparam." + key;
            if (value.is<std::string>())
            {
                descriptor.params[name] = value.get<std::string>();
            }
            else if (value.is<double>())
            {
                char text[64];
                std::snprintf(text, sizeof(text), "%g", value.get<double>());
                descriptor.params[name] = text;
            }
            else
            {
                nbprv::LogError(__FILE__, __LINE__, kFunction, 0,
                                "Rotor Tile: Unsupported param '%s' in '%s'", name.c_str(),
                                descriptor.name.c_str());
            }
        }
    }
    ResourceRef<TextResource> text("text.tag." + descriptor.name);
    if (!text)
        return false;
    descriptor.text = text->GetText();
    const nb::string id = descriptor.name;
    m_TagDescriptors[id] = std::move(descriptor);
    return true;
}

std::vector<TagWidget*> RotorWidget::Tile::AcquireTags()
{
    std::vector<TagWidget*> tags;
    tags.reserve(m_TagDescriptors.size());
    for (const auto& entry : m_TagDescriptors)
        tags.push_back(AcquireTag(entry.first));
    return tags;
}

TagWidget* RotorWidget::Tile::AcquireTag(const nb::string& id)
{
    auto found = m_TagPool.find(id);
    if (found != m_TagPool.end() && !found->second.empty())
    {
        TagWidget* tag = found->second.back();
        found->second.pop_back();
        return tag;
    }
    return CreateTag(id, nullptr);
}

TagWidget* RotorWidget::Tile::CreateTag(const nb::string& id, Widget* parent)
{
    auto found = m_TagDescriptors.find(id);
    if (found == m_TagDescriptors.end())
        return nullptr;
    const TagDescriptor& descriptor = found->second;
    for (const auto& [key, value] : descriptor.params)
        SetRunTimeVariable(key, value);
    Widget* widget = descriptor.creator(descriptor.text, parent);
    RemoveRunTimeVariables("tagparam.");
    if (widget != nullptr)
        widget->SetName(id);
    // Only widget operations are used on the result, whatever kind the description's root is.
    return static_cast<TagWidget*>(widget);
}

void RotorWidget::Tile::ReleaseTag(TagWidget* tag)
{
    if (tag == nullptr)
        return;
    tag->SetParent(nullptr);
    m_TagPool[tag->GetName()].push_back(tag);
}

std::shared_ptr<GfxImage> RotorWidget::Tile::GetImage() const
{
    if (m_Image)
        return m_Image;
    return m_Rotor != nullptr ? m_Rotor->GetMissingImage() : nullptr;
}

float RotorWidget::Tile::GetAspect() const
{
    const std::shared_ptr<GfxImage> image = GetImage();
    if (!image)
        return 0.0f;
    const RectF& rect = image->GetRect();
    if (rect.width == 0.0f || rect.height == 0.0f)
        return 0.0f;
    return rect.width / rect.height;
}

nb::string RotorWidget::Tile::GetTitle() const
{
    return m_Image ? m_Title : nb::string();
}

nb::string RotorWidget::Tile::GetSubtitle() const
{
    return m_Image ? m_Subtitle : nb::string();
}

nbprv::Uri RotorWidget::Tile::GetLink() const
{
    return m_Image ? m_Link : nbprv::Uri();
}

void RotorWidget::Tile::SetInsets(float left, float top, float right, float bottom)
{
    m_Insets[0] = left;
    m_Insets[1] = top;
    m_Insets[2] = right;
    m_Insets[3] = bottom;
}

// --- slot ----------------------------------------------------------------------------------------
RotorWidget::TileWidget::TileWidget(UI* ui, RotorWidget* rotor) : Widget(ui), m_Rotor(rotor)
{
    SetFlag(kHitByAlpha, true);
    SetFlag(kInteractive, true);
}

void RotorWidget::TileWidget::SetAngle(float degrees)
{
    m_Angle = degrees;
    Invalidate();
}

void RotorWidget::TileWidget::SetDepth(float depth)
{
    m_Depth = depth;
    Invalidate();
}

void RotorWidget::TileWidget::SetTile(Tile* tile, float slotOffset)
{
    if (m_Tile != nullptr)
    {
        for (TagWidget* tag : m_Tags)
            if (tag->GetParent() == this)
            {
                tag->SetParent(nullptr);
                m_Tile->ReleaseTag(tag);
            }
    }
    m_Tags.clear();
    m_Tile = tile;
    m_SlotOffset = slotOffset;
    if (tile != nullptr)
        for (TagWidget* tag : tile->AcquireTags())
            if (tag != nullptr)
            {
                m_Tags.push_back(tag);
                tag->SetParent(this);
            }
}

void RotorWidget::TileWidget::UpdateLocalTransform()
{
    Widget::UpdateLocalTransform();
    const float w = GetContentWidth();
    const float h = GetContentHeight();
    if (w == 0.0f || h == 0.0f)
    {
        m_Projection = Matrix4();
        m_InverseProjection = Matrix4();
        return;
    }
    const float f = 1.0f / (1.0f + m_Depth);
    Matrix4 P;
    P.m[10] = 1.0f;
    P.m[11] = 1.0f;
    P.m[14] = -1.0f;
    P.m[15] = 0.0f;
    Matrix4 A;
    A.Translate(0.0f, 0.0f, 1.0f, Matrix4::kPreMultiply);
    A.Multiply(P, Matrix4::kPreMultiply);
    A.Scale(f, f, 1.0f, Matrix4::kPreMultiply);
    A.Scale(w, h, 1.0f, Matrix4::kPreMultiply);
    A.Translate(0.5f * w, 0.5f * h, 0.0f, Matrix4::kPreMultiply);
    Matrix4 B;
    B.Scale(1.0f / w, 1.0f / h, 1.0f, Matrix4::kPreMultiply);
    B.Translate(-0.5f, -0.5f, 0.0f, Matrix4::kPreMultiply);
    Matrix4 Ry;
    RotateY(Ry, m_Angle, Matrix4::kPostMultiply);
    m_Projection = A;
    m_Projection.Multiply(Ry, Matrix4::kPostMultiply);
    m_Projection.Multiply(B, Matrix4::kPostMultiply);
    m_InverseProjection = m_Projection.Inverse();
    m_LocalMatrix.Multiply(m_Projection, Matrix4::kPostMultiply);
    m_InverseLocalMatrix = m_LocalMatrix.Inverse();
}

bool RotorWidget::TileWidget::Draw(GfxContext& context)
{
    if (m_Tile == nullptr)
        return false;
    const RectF& content = GetContentRect();
    context.PushState();
    context.SetColor(m_Color);
    context.DrawImage(m_Tile->GetImage(), content, Color::White);
    for (TagWidget* tag : m_Tags)
    {
        tag->SetParent(this);
        const PointF scale = tag->GetScale();
        tag->SetScale(scale.x, scale.y);
    }
    if (m_Tile->IsReady())
        DrawChildren(context);
    context.PopState();
    if (m_Rotor != nullptr && m_Rotor->GetShadowImage())
    {
        const RectF& shadow = m_Rotor->GetShadowRect();
        context.DrawImage(
            m_Rotor->GetShadowImage(),
            RectF{shadow.x + content.x, content.y + content.height + shadow.y, content.width, shadow.height},
            Color::FromBytes(255, 255, 255, 128));
    }
    return false;
}

bool RotorWidget::TileWidget::HitTest(const PointF& p)
{
    if (!Widget::HitTest(p))
        return false;
    const std::shared_ptr<GfxImage> image = m_Tile != nullptr ? m_Tile->GetImage() : nullptr;
    if (IsHitByAlpha() && image && GetWidth() > 0.0f && GetHeight() > 0.0f)
        return image->HitTest(int32_t(std::trunc(float(image->GetWidth()) * p.x / GetWidth())),
                              int32_t(std::trunc(float(image->GetHeight()) * p.y / GetHeight())));
    return true;
}

bool RotorWidget::TileWidget::Update()
{
    if (!Widget::Update())
        return false;
    Invalidate();
    if (m_Tile != nullptr)
        for (TagWidget* tag : m_Tags)
        {
            const PointF scale = tag->GetScale();
            tag->SetScale(scale.x, scale.y);
        }
    return true;
}

bool RotorWidget::TileWidget::OnPointer(const PointF& local, int32_t button, int32_t action, int32_t device)
{
    Widget::OnPointer(local, button, action, device);
    if (m_Rotor == nullptr || button != 0)
        return false;
    const PointF p = m_Rotor->GetContainer()->GlobalToLocal(LocalToGlobal(local));
    if (action == 0)
        return m_Rotor->BeginDrag(p);
    if (action == 1)
        return m_Rotor->EndDrag(p);
    return false;
}

bool RotorWidget::TileWidget::OnPointerMove(const PointF& local)
{
    Widget::OnPointerMove(local);
    if (m_Rotor == nullptr)
        return false;
    const PointF g = LocalToGlobal(local);
    if (g.x < 0.0f || g.y < 0.0f)
        return m_Rotor->CancelDrag();
    return m_Rotor->Drag(m_Rotor->GetContainer()->GlobalToLocal(g));
}
} // namespace nbx
