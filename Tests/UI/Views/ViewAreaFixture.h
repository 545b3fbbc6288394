#pragma once
// View areas driven without views: each area's handler records its reports, and
// a tree owns its areas and handlers and destroys them children first.
#include <functional>
#include <memory>
#include <vector>

#include "Core/System/CErrorCodeInfo.h"
#include "UI/Views/CViewArea.h"

namespace kortest {

struct AreaReport {
    kor::CRectangle total;
    kor::CRectangle clip;
};

class RecordingAreaHandler : public kor::CViewAreaUpdateHandler {
public:
    unsigned long handleViewAreaUpdate(const kor::CRectangle& total, const kor::CRectangle& clip) override {
        reports.push_back({total, clip});
        if (failing)
            return kor::createErrorCode(0, kor::CString("RecordingAreaHandler"), 1, kor::CString::EmptyString,
                                        kor::CString("The handler refuses the report."));
        if (onReport)
            onReport();
        return kor::CViewAreaUpdateHandler::handleViewAreaUpdate(total, clip);
    }
    unsigned long updateCompactSize() override {
        ++compactSizeCalls;
        if (onCompactSize)
            onCompactSize();
        return 0;
    }

    // The last report, or two empty rectangles before the first.
    AreaReport last() const { return reports.empty() ? AreaReport{} : reports.back(); }

    std::vector<AreaReport> reports;
    int compactSizeCalls = 0;
    bool failing = false;
    std::function<void()> onReport;
    std::function<void()> onCompactSize;
};

// Areas with their handlers; destroyed in the reverse order of their making, so
// children go before their parents and the root goes last.
class AreaTree {
public:
    AreaTree() = default;
    AreaTree(const AreaTree&) = delete;
    AreaTree& operator=(const AreaTree&) = delete;
    ~AreaTree() {
        while (!m_areas.empty())
            destroyLast();
    }

    // A root area when parent is null.
    kor::CViewArea* add(kor::CViewArea* parent, bool scrollable = false) {
        auto handler = std::unique_ptr<RecordingAreaHandler>(new RecordingAreaHandler());
        auto* area = new kor::CViewArea(handler.get(), parent, scrollable);
        m_handlers.push_back(std::move(handler));
        m_areas.push_back(area);
        return area;
    }
    // A child with a placement and a fixed size.
    kor::CViewArea* add(kor::CViewArea* parent, kor::CViewArea::CPlacement placement, double width, double height,
                        bool scrollable = false) {
        kor::CViewArea* area = add(parent, scrollable);
        area->setPlacement(placement);
        area->setSizeXManual(width);
        area->setSizeYManual(height);
        return area;
    }
    kor::CViewArea* root() const { return m_areas.front(); }
    kor::CViewArea* area(int index) const { return m_areas[static_cast<size_t>(index)]; }
    int count() const { return static_cast<int>(m_areas.size()); }
    RecordingAreaHandler& handler(const kor::CViewArea* area) const {
        return *static_cast<RecordingAreaHandler*>(area->updateHandler);
    }
    AreaReport last(const kor::CViewArea* area) const { return handler(area).last(); }
    void clearReports() {
        for (auto& h : m_handlers)
            h->reports.clear();
    }
    // Destroys one area (it must have no children left) and its handler.
    void destroy(kor::CViewArea* area) {
        for (size_t i = 0; i < m_areas.size(); ++i) {
            if (m_areas[i] == area) {
                delete area;
                m_areas.erase(m_areas.begin() + static_cast<long>(i));
                m_handlers.erase(m_handlers.begin() + static_cast<long>(i));
                return;
            }
        }
    }
    // The delayed pass; a failure is echoed nowhere and freed, its code returned as a flag.
    bool update() {
        unsigned long err = root()->updateDelayedOperations();
        kor::CErrorCodeInfo::release(err);
        return err == 0;
    }

private:
    void destroyLast() {
        delete m_areas.back();
        m_areas.pop_back();
        m_handlers.pop_back();
    }

    std::vector<std::unique_ptr<RecordingAreaHandler>> m_handlers;
    std::vector<kor::CViewArea*> m_areas;
};

// A root of the given size, its inline content aligned to the top left.
inline kor::CViewArea* makeRoot(AreaTree& tree, double width, double height) {
    kor::CViewArea* root = tree.add(nullptr);
    root->setSizeXManual(width);
    root->setSizeYManual(height);
    root->setInlineAlignmentX(-1);
    root->setInlineAlignmentY(-1);
    return root;
}

} // namespace kortest
