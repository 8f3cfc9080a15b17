#pragma once
// The carousel of promoted games: the tiles of one category on a curved row. The centre tile is
// in front at full size; the tiles beside it turn about their vertical axis (up to 30 degrees),
// recede (towards half size) and fade past the last visible position. The row follows drags,
// settles after flings with a damped fixed-step motion, scrolls one tile on Next / Previous and
// brings a clicked side tile to the centre (the centre tile opens its link). A fixed set of
// 2n + 3 slot widgets shows whichever tiles sit at their offsets each frame. Each tile carries
// tags, widget subtrees built from descriptions and pooled per tile. Main thread only.
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include <picojson.h>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Network/Uri.h"
#include "Plugin/promo/UI/GfxTypes.h"
#include "Plugin/promo/UI/Widgets/Widget.h"

namespace nbx
{
class GfxImage;
class LabelWidget;
class TagWidget;

// A 4x4 rotation about the vertical axis, multiplied in the given order (Matrix4::Order).
void RotateY(Matrix4& matrix, float degrees, int32_t order);

// The smoothed pointer velocity of a drag, on the performance counter's clock.
class VelocityTracker
{
public:
    void Reset() { *this = VelocityTracker(); }
    void AddSample(const PointF& position);
    // The same with the sample's time given in seconds.
    void AddSample(const PointF& position, float now);
    PointF GetVelocity() const { return m_Velocity; }

private:
    PointF m_Position;
    PointF m_PreviousPosition;
    float m_LastTime = 0.0f;
    PointF m_Velocity;
};

class RotorWidget : public Widget
{
public:
    struct SlotLayout
    {
        float x = 0.0f;
        float y = 0.0f;
        float depth = 0.0f;
        float angle = 0.0f;
        float fade = 0.0f;
    };

    // Builds a tag widget from its description text under a parent; null when it cannot.
    using TagCreator = std::function<Widget*(const nb::string& description, Widget* parent)>;

    class Tile
    {
    public:
        struct TagDescriptor
        {
            nb::string name;
            std::map<nb::string, nb::string> params;
            nb::string text;
            TagCreator creator;
        };

        // Loads the tile's resources at once.
        Tile(RotorWidget* rotor, const nb::string& id);
        ~Tile();
        Tile(const Tile&) = delete;
        Tile& operator=(const Tile&) = delete;

        void ReloadResources();
        bool AddTagDescriptor(const picojson::value& description, TagCreator creator);
        std::vector<TagWidget*> AcquireTags();
        TagWidget* AcquireTag(const nb::string& id);
        TagWidget* CreateTag(const nb::string& id, Widget* parent);
        void ReleaseTag(TagWidget* tag);

        // Its own image when set, otherwise the rotor's missing image.
        std::shared_ptr<GfxImage> GetImage() const;
        float GetAspect() const;
        // Empty while the tile has no image of its own.
        nb::string GetTitle() const;
        nb::string GetSubtitle() const;
        nbprv::Uri GetLink() const;
        bool IsReady() const { return m_Ready; }
        const nb::string& GetId() const { return m_Id; }
        const std::vector<nb::string>& GetCategories() const { return m_Categories; }
        void SetCategories(const std::vector<nb::string>& categories) { m_Categories = categories; }
        void SetInsets(float left, float top, float right, float bottom);
        const float* GetInsets() const { return m_Insets; }
        const std::map<nb::string, TagDescriptor>& GetTagDescriptors() const { return m_TagDescriptors; }

    private:
        RotorWidget* m_Rotor;
        nb::string m_Id;
        nb::string m_Title;
        nb::string m_Subtitle;
        nbprv::Uri m_Link;
        std::shared_ptr<GfxImage> m_Image;
        float m_Insets[4] = {0, 0, 0, 0};
        std::vector<nb::string> m_Categories;
        std::map<nb::string, TagDescriptor> m_TagDescriptors;
        std::map<nb::string, std::list<TagWidget*>> m_TagPool;
        bool m_Ready = false;
    };

    // A slot of the row: draws its tile's image through a perspective projection of its angle
    // and depth, with the tile's tags over it and the rotor's shadow under it.
    class TileWidget : public Widget
    {
    public:
        TileWidget(UI* ui, RotorWidget* rotor);
        ~TileWidget() override = default;

        bool OnPointer(const PointF& local, int32_t button, int32_t action, int32_t device) override;
        bool OnPointerMove(const PointF& local) override;
        bool HitTest(const PointF& local) override;
        bool Update() override;
        bool Draw(GfxContext& context) override;
        void UpdateLocalTransform() override;

        void SetTile(Tile* tile, float slotOffset);
        Tile* GetTile() const { return m_Tile; }
        float GetSlotOffset() const { return m_SlotOffset; }
        void SetAngle(float degrees);
        void SetDepth(float depth);
        float GetAngle() const { return m_Angle; }
        float GetDepth() const { return m_Depth; }
        void SetColor(Color color) { m_Color = color; }
        Color GetColor() const { return m_Color; }
        const std::vector<TagWidget*>& GetTags() const { return m_Tags; }

    private:
        RotorWidget* m_Rotor;
        Matrix4 m_Projection;
        Matrix4 m_InverseProjection;
        Tile* m_Tile = nullptr;
        float m_SlotOffset = 0.0f;
        float m_Angle = 0.0f;
        float m_Depth = 0.0f;
        Color m_Color = Color::White;
        std::vector<TagWidget*> m_Tags;
    };

    explicit RotorWidget(UI* ui);
    ~RotorWidget() override;

    bool OnPointer(const PointF& local, int32_t button, int32_t action, int32_t device) override;
    bool OnPointerMove(const PointF& local) override;
    bool Update() override;
    bool Draw(GfxContext& context) override;

    void AddTile(const nb::string& id, float left, float top, float right, float bottom,
                 const std::vector<nb::string>& categories);
    void AddTagDescriptor(const nb::string& tileId, const picojson::value& description, TagCreator creator);
    void SetMissingTileImage(const nb::string& name);
    void SetTileShadow(const nb::string& name, float x, float y, float width, float height);
    void SetTitleLabel(LabelWidget* label) { m_TitleLabel = label; }
    void SetSubtitleLabel(LabelWidget* label) { m_SubtitleLabel = label; }
    void SetSideCount(int32_t n);
    void SetSpacing(float factor);
    void ShowCategory(const nb::string& categoryId);
    void Next();
    void Previous();
    void ReloadTiles();

    // --- state, for the dashboard and for tests ---
    SlotLayout GetSlotLayout(float offset) const;
    int32_t GetCentreIndex() const;
    Tile* GetTileAt(int32_t index) const;
    Tile* GetCentreTile() const { return GetTileAt(GetCentreIndex()); }
    void ScrollTo(float from, float to, float velocity);
    void SetRowPosition(float position) { m_Position = m_RestPosition = m_Target = position; }
    float GetRowPosition() const { return m_Position; }
    float GetTarget() const { return m_Target; }
    float GetEaseDuration() const { return m_EaseDuration; }
    float GetVelocity() const { return m_Velocity; }
    float GetCurveExponent() const { return m_CurveExponent; }
    const std::vector<Tile*>& GetTiles() const { return m_Tiles; }
    const std::vector<Tile*>& GetShownTiles() const { return m_ShownTiles; }
    const std::vector<TileWidget*>& GetSlots() const { return m_Slots; }
    Widget* GetContainer() const { return m_Container; }
    const std::shared_ptr<GfxImage>& GetMissingImage() const { return m_MissingImage; }
    const std::shared_ptr<GfxImage>& GetShadowImage() const { return m_ShadowImage; }
    const RectF& GetShadowRect() const { return m_ShadowRect; }
    float GetCaptionAlpha() const { return m_CaptionAlpha; }
    int32_t GetCaptionState() const { return m_CaptionState; }
    bool IsDragging() const { return m_Dragging; }

    enum class AdvanceMode
    {
        kConsume,
        kPrediction,
    };
    // The fixed-step damped motion: consume runs whole steps within a time budget and returns
    // the time left over; prediction runs until a step moves no more than x and returns the
    // time taken. p and v are updated in place.
    static float Advance(float& p, float& v, float x, AdvanceMode mode, int32_t* steps = nullptr);

    bool BeginDrag(const PointF& p);
    bool Drag(const PointF& p);
    bool EndDrag(const PointF& p);
    bool CancelDrag();

private:
    friend class TileWidget;

    void SetSlotCount(int32_t count);
    void ResetCalibration() { m_CalibratedWidth = 0.0f; }
    void UpdateTileSize();
    bool PlaceSlots();
    void Calibrate();
    void StartMotion(float from, float to, float target, float velocity);
    void TrackDrag(const PointF& p);
    void FinishDrag(const PointF& p);
    void UpdateCaptions(float dt, Tile* centre);

    float m_CalibratedWidth = 0.0f;
    float m_CurveExponent = 1.0f;
    float m_Spacing = 1.0f;
    std::shared_ptr<GfxImage> m_MissingImage;
    std::shared_ptr<GfxImage> m_ShadowImage;
    RectF m_ShadowRect;
    std::vector<Tile*> m_Tiles;
    std::vector<Tile*> m_ShownTiles;
    float m_TileWidth = 0.0f;
    float m_TileHeight = 0.0f;
    Widget* m_Container = nullptr;
    std::vector<TileWidget*> m_Slots;
    int32_t m_SideCount = 3;
    int32_t m_SideCountPlusOne = 4;
    bool m_Dragging = false;
    PointF m_PressPoint;
    PointF m_LastPoint;
    float m_DragStartPosition = 0.0f;
    bool m_ClickCandidate = false;
    float m_ClickRadius = 5.0f;
    float m_Position = 0.0f;
    float m_RestPosition = 0.0f;
    float m_Velocity = 0.0f;
    VelocityTracker m_Tracker;
    float m_TimeLeftOver = 0.0f;
    float m_Target = 0.0f;
    float m_EaseTime = 0.0f;
    float m_EaseDuration = 0.0f;
    int32_t m_CaptionState = -1;
    float m_CaptionTimer = 0.0f;
    float m_CaptionAlpha = 1.0f;
    Tile* m_CaptionTile = nullptr;
    LabelWidget* m_TitleLabel = nullptr;
    LabelWidget* m_SubtitleLabel = nullptr;
};
} // namespace nbx
