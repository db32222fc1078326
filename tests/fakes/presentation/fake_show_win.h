#pragma once
// The fake's live slide show: an application with decks, a show that starts, turns its pages,
// reaches its end screen and exits, and a show window that paints one flat colour per slide in
// the letterboxed slide rectangle. Its objects are ordinary named objects of the Model whose
// changing members are defined with "live"; every member can still be overridden with `define`.
// See README.md for the control requests.

#include <windows.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace presentation_fake {

class Model;

class LiveShow {
public:
    explicit LiveShow(Model& model);
    ~LiveShow();
    LiveShow(const LiveShow&) = delete;
    LiveShow& operator=(const LiveShow&) = delete;

    static bool handles(const std::string& op);
    nlohmann::json handle(const nlohmann::json& request);
    // The spec a live member answers with now; carries out what the call does. args: the call's
    // arguments as the call log shows them.
    nlohmann::json resolve(const std::string& object, const nlohmann::json& spec, WORD flags,
                           const nlohmann::json& args = nlohmann::json::array());

    void paint(HWND window);
    // A dialog of the program is open over the show: every member refuses meanwhile.
    bool modal_open() const { return modal_ != nullptr; }
    // The timers of the delayed show start and exit and of the dialog's own close.
    void on_timer(UINT_PTR id);

private:
    struct Slide {
        int32_t id = 0;
        COLORREF colour = 0;
    };
    struct Deck {
        std::vector<Slide> slides;
        double width = 720;
        double height = 540;
    };
    struct Show {
        std::string deck;
        int32_t index = 1;
        int32_t state = 1;
        HWND window = nullptr;
        std::optional<int32_t> stale_handle;  // what HWND answers instead of the window
        bool listed = true;                   // counted in SlideShowWindows
    };

    void ensure_presenter();
    nlohmann::json define_deck(const nlohmann::json& request);
    nlohmann::json start(const std::string& deck, const nlohmann::json& options);
    void close();
    void repaint();
    RECT slide_rect(HWND window) const;
    nlohmann::json info() const;
    nlohmann::json open_modal(const nlohmann::json& request);
    void close_modal();

    Model& model_;
    bool presenter_ = false;
    std::map<std::string, Deck> decks_;
    std::vector<std::string> order_;  // decks in the order they were opened
    std::string active_;
    std::optional<Show> show_;
    std::vector<HWND> retired_;  // replaced show windows, kept alive

    // Run and Exit answer at once and act later, on this thread, as the program does.
    HWND timers_ = nullptr;  // message-only window receiving WM_TIMER
    UINT run_delay_ms_ = 150;
    UINT exit_delay_ms_ = 150;
    UINT turn_ms_ = 0;                        // how long Next, Previous and GotoSlide take
    std::optional<std::string> pending_run_;  // the deck whose show is starting
    bool pending_exit_ = false;
    HWND modal_ = nullptr;
};

}  // namespace presentation_fake
