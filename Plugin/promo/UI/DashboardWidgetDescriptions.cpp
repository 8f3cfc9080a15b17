// Tag badges built from JSON widget descriptions: a tree of containers, images, labels and tags
// placed by position and pivot fractions within their parent. Descriptions come from downloaded
// packages: anything unreadable yields null and leaves nothing attached.
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Utilities/JsonReader.h"
#include "Plugin/promo/Resources/ResourceRef.h"
#include "Plugin/promo/UI/Dashboard.h"
#include "Plugin/promo/UI/GfxContext.h"
#include "Plugin/promo/UI/Widgets/BasicWidgets.h"

namespace nbx
{
namespace
{
const char* const kFunction = "nbx::DashboardUI::CreateWidgetFromJson";

// An optional member read as a number; the output stays as it was when it is absent or not one.
bool ReadOptional(JsonReader& reader, const picojson::value& object, const char* key, double& out)
{
    // Read into a local first, so out is written after the type check alone and the caller's
    // default survives a member of the wrong kind. The check must also precede get, which requires
    // a value of the requested type.
    picojson::value member;
    if (!reader.GetMember(object, key, member) || !reader.ExpectNumber(member))
        return false;
    out = member.get<double>();
    return true;
}

// The same for an object member.
bool ReadOptional(JsonReader& reader, const picojson::value& object, const char* key, picojson::value& out)
{
    picojson::value member;
    if (!reader.GetMember(object, key, member) || !reader.ExpectObject(member))
        return false;
    out = member;
    return true;
}

// The members "x" and "y" of an optional object member, each kept at its default when absent.
PointF ReadPair(JsonReader& reader, const picojson::value& object, const char* key, PointF defaults)
{
    picojson::value pair;
    // A pair that is absent or no object gives both defaults; inside one, x and y fall back
    // separately. With defaults (100, 100), {"x": 50} gives (50, 100).
    if (!ReadOptional(reader, object, key, pair))
        return defaults;
    double x = defaults.x;
    double y = defaults.y;
    ReadOptional(reader, pair, "x", x);
    ReadOptional(reader, pair, "y", y);
    return PointF{float(x), float(y)};
}
} // namespace

Widget* DashboardUI::CreateTagWidget(const nb::string& description, Widget* parent)
{
    JsonReader reader;
    picojson::value value;
    // Nothing has been built at this point, so a bad text needs no clean-up. The same reader then
    // serves the whole tree.
    if (!reader.Parse(description, value) || reader.HasFailed())
        return nullptr;
    return CreateWidgetFromJson(reader, value, parent);
}

// Reads the members shared by all types, works out the place in the parent, creates the widget for
// its type, then calls itself for the children with the new widget as their parent. The result is
// attached to parent. A failure at any depth passes upwards as null, each level destroying its own
// widget on the way.
Widget* DashboardUI::CreateWidgetFromJson(JsonReader& reader, const picojson::value& d, Widget* parent)
{
    nb::string type;
    nb::string content;
    double rotation = 0.0;
    reader.Read(d, "type", type);
    reader.Read(d, "content", content);
    ReadOptional(reader, d, "rotation", rotation);
    const PointF size = ReadPair(reader, d, "size", PointF{100.0f, 100.0f});
    // A missing position or pivot coordinate counts as 0.
    const PointF position = ReadPair(reader, d, "position", PointF{0.0f, 0.0f});
    const PointF pivot = ReadPair(reader, d, "pivot", PointF{0.0f, 0.0f});
    const PointF scale = ReadPair(reader, d, "scale", PointF{1.0f, 1.0f});

    // Without a parent the fractions are taken of a 100 by 100 area.
    PointF P{100.0f, 100.0f};
    if (parent != nullptr)
        P = PointF{parent->GetContentWidth(), parent->GetContentHeight()};
    // position is a fraction of the parent and pivot a fraction of the widget, and the two points
    // are made to meet. In a parent 200 wide, a widget of 50 with both at 1 gets x = 200 - 50 =
    // 150 and ends at the right edge; with both at 0.5 it gets 100 - 25 = 75 and is centred.
    const float x = position.x * P.x - pivot.x * size.x;
    const float y = position.y * P.y - pivot.y * size.y;

    Widget* widget = nullptr;
    if (type == "widget")
    {
        widget = CreateContainer(x, y, size.x, size.y, parent);
    }
    else if (type == "image")
    {
        widget = CreateImage(x, y, size.x, size.y, content, parent);
    }
    else if (type == "label")
    {
        picojson::value font;
        double textSize = 12.0;
        double blur = 0.0;
        Color color = Color::Black;
        nb::string halign = "center";
        nb::string valign = "middle";
        // Font members are optional one by one, and without the object the defaults above apply.
        // The description sets size, blur, colour and alignment; the typeface is font.default in
        // any case.
        if (ReadOptional(reader, d, "font", font))
        {
            ReadOptional(reader, font, "size", textSize);
            ReadOptional(reader, font, "blur", blur);
            picojson::value rgba;
            if (ReadOptional(reader, font, "color", rgba))
            {
                int r = 0, g = 0, b = 0, a = 255;
                reader.Read(rgba, "r", r);
                reader.Read(rgba, "g", g);
                reader.Read(rgba, "b", b);
                reader.Read(rgba, "a", a);
                // The masks keep the low byte, so a component out of range wraps and is not
                // clamped: 256 becomes 0 and 300 becomes 44.
                color = Color::FromBytes(uint8_t(r & 0xFF), uint8_t(g & 0xFF), uint8_t(b & 0xFF),
                                         uint8_t(a & 0xFF));
            }
            reader.Read(font, "halign", halign);
            reader.Read(font, "valign", valign);
        }
        // The default is set first, so an unknown word is logged and falls back to the centre
        // without failing the description. The vertical alignment below works the same way.
        int32_t horizontal = TextStyle::kCenter;
        if (halign == "left")
            horizontal = TextStyle::kLeft;
        else if (halign == "right")
            horizontal = TextStyle::kRight;
        else if (halign != "center")
            nbprv::LogError(
                __FILE__, __LINE__, kFunction, 0,
                "DashboardUI. Unknown align value %s encountered while creating  tag. Reseting to center",
                halign.c_str());
        int32_t vertical = TextStyle::kMiddle;
        if (valign == "top")
            vertical = TextStyle::kTop;
        else if (valign == "bottom")
            vertical = TextStyle::kBottom;
        else if (valign != "middle")
            nbprv::LogError(
                __FILE__, __LINE__, kFunction, 0,
                "DashboardUI. Unknown align value %s encountered while creating  tag. Reseting to middle",
                valign.c_str());
        GfxContext* context = GetContext();
        LabelWidget* label = CreateLabel(
            x, y, size.x, size.y, context != nullptr ? context->GetFont("font.default") : nullptr, parent);
        TextStyle style;
        style.color = color;
        // The two alignments are flags, joined into one value.
        style.align = horizontal | vertical;
        style.blur = float(blur);
        style.size = float(textSize);
        label->SetTextStyle(style);
        label->SetShadow(4.0f, PointF{0.0f, 0.0f}, Color::Black);
        // content is the key of a text resource here, not the text itself. When it is missing the
        // label stays without text and is still returned.
        ResourceRef<TextResource> text(content);
        if (text)
            label->SetText(text->GetText());
        widget = label;
    }
    else if (type == "tag")
    {
        // A tag does not use x and y: it gets a rectangle at 0, 0 and takes the position and pivot
        // fractions themselves as anchor and pivot.
        TagWidget* tag = new TagWidget(this);
        tag->SetParent(parent);
        tag->SetRect(0, 0, size.x, size.y);
        tag->SetAnchor(position);
        tag->SetPivot(pivot);
        widget = tag;
    }
    else
    {
        // No widget exists yet on this path, so there is nothing to destroy here. For a child, the
        // caller sees the null and destroys the parent widget.
        nbprv::LogError(__FILE__, __LINE__, kFunction, 0,
                        "Unknown widget type %s encountered while parsing tag descriptor", type.c_str());
        return nullptr;
    }
    widget->SetRotation(float(rotation));
    widget->SetScale(scale.x, scale.y);

    picojson::array children;
    // contains may be called on an object alone, hence the type test before it. A missing or
    // unreadable list of children counts as none.
    if (d.is<picojson::object>() && d.contains("children") && reader.Read(d, "children", children))
        for (const picojson::value& child : children)
            if (CreateWidgetFromJson(reader, child, widget) == nullptr)
            {
                // One bad child discards this widget together with the children already built, so
                // a badge appears whole or not at all.
                widget->Destroy();
                return nullptr;
            }
    return widget;
}
} // namespace nbx
