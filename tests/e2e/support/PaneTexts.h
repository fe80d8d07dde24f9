// The texts a pane paints and where: the pane is drawn onto a device whose engine keeps every
// text item the pane's painter draws, at the place the painter puts it on the pane.
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QString>
#include <QTransform>
#include <QWidget>

#include <vector>

namespace card_program_test {

struct PaintedText
{
    QPointF at;  // the text's start on its baseline, in the pane's coordinates
    QString text;
};

class CTextRecordingEngine : public QPaintEngine
{
public:
    CTextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & QPaintEngine::DirtyTransform)
            m_transform = state.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override
    {
        if (!item.text().isEmpty())
            texts.push_back({m_transform.map(at), item.text()});
    }
    Type type() const override { return QPaintEngine::User; }

    std::vector<PaintedText> texts;

private:
    QTransform m_transform;
};

class CTextRecordingDevice : public QPaintDevice
{
public:
    explicit CTextRecordingDevice(QSize size) : m_size(size) {}
    ~CTextRecordingDevice() override = default;
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const std::vector<PaintedText>& Texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return 0x7FFFFFFF;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    QSize m_size;
    mutable CTextRecordingEngine m_engine;
};

// Every text the widget paints as it is now.
inline std::vector<PaintedText> PaintedTexts(QWidget& widget)
{
    CTextRecordingDevice device(widget.size());
    widget.render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return device.Texts();
}

}  // namespace card_program_test
