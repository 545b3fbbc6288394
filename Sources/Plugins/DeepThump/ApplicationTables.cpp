/*
 * Defines the two tables that startUpApplication hands to startUpApplicationWithTables, which
 * stores them in CApplication::Creators and CApplication::Resources before it creates the
 * application object. The creator table is built at compile time: each folder's creator rows are
 * joined in the order the call lists them, then passed through placeBefore with the tags
 * "audio:nuvak-context" and "audio:ext-param". The result is checked for repeated tags before the
 * build can finish. The resource table pairs each embedded block with the name it is found by and
 * ends with a row whose block and name are both null.
 */
#include "Plugins/DeepThump/ApplicationTables.h"

#include <array>

#include "Audio/AU/Creators.h"
#include "Audio/Converters/Creators.h"
#include "Audio/Engine/Creators.h"
#include "Audio/Filters/Creators.h"
#include "Audio/Graph/Creators.h"
#include "Audio/Link/Creators.h"
#include "Audio/Params/Creators.h"
#include "Audio/Presets/Creators.h"
#include "Audio/Processes/Creators.h"
#include "Core/Services/CreatorRows.h"
#include "Core/Services/Creators.h"
#include "ProductResources.h"
#include "UI/Binding/Creators.h"
#include "UI/Controls/Creators.h"
#include "UI/Graphics/Creators.h"
#include "UI/Presets/Creators.h"
#include "UI/Surface/Creators.h"
#include "UI/Text/Creators.h"
#include "UI/Views/Creators.h"
#include "UI/Window/Creators.h"

namespace kor {

namespace {

// Every folder's creator rows in byte order of their tags, except that the kernel
// engine's context follows the converters. A class registers its own handlers
// unless its row names a base class's registration. Rows of classes not built yet
// join in their place as their folders' tables gain them. The product has no
// classes of its own; a row of one would be joined here from a table in this folder.
constexpr auto ProductCreatorTable = placeBefore(
    joinCreators(coreCreators(), engineCreators(), paramCreators(), converterCreators(), filterCreators(),
                 graphCreators(), processCreators(), presetCreators(), linkCreators(), auCreators(),
                 graphicsCreators(), viewCreators(), windowCreators(), textCreators(), bindingCreators(),
                 controlCreators(), surfaceCreators(), presetViewCreators()),
    "audio:nuvak-context", "audio:ext-param");
// As a static_assert, hasUniqueTags runs on the constexpr table during compilation, so two rows
// that claim one class tag stop the build and never reach the application at start-up. It also
// means every creator function joined above must stay usable in a constant expression; otherwise
// the table can no longer be built or checked here.
static_assert(hasUniqueTags(ProductCreatorTable), "two creator rows name one class tag");

} // namespace

// The exported pointer is the start of a namespace-scope table with static storage, so it stays
// valid as long as the module is loaded, including while unloadApplication runs. It carries no
// length, so the only bound a reader has is the closing row whose create function is null. Any
// change to joinCreators or placeBefore must keep that row last. The table's own type stays inside
// this file's unnamed namespace, and other files see only the element pointer.
const CApplication::CCreatorEntry* const ProductCreators = ProductCreatorTable.data();

// The embedded resources, in the product's order of 43 rows. Resources that are
// not authored yet are listed in their place and join the table as they come.
const CApplication::CResourceEntry ProductResources[] = {
    {embedded::ProductResources::Gfx_Brushes_brushes_bs, "../../../Gfx/Brushes/brushes.bs"},
    {embedded::ProductResources::Gfx_Fonts_base_b_fnt, "../../../Gfx/Fonts/base_b.fnt"},
    {embedded::ProductResources::Gfx_Fonts_base_fnt, "../../../Gfx/Fonts/base.fnt"},
    {embedded::ProductResources::Gfx_Fonts_micro_b_fnt, "../../../Gfx/Fonts/micro_b.fnt"},
    {embedded::ProductResources::Gfx_Fonts_micro_fnt, "../../../Gfx/Fonts/micro.fnt"},
    {embedded::ProductResources::Gfx_Fonts_micro_sm_b_fnt, "../../../Gfx/Fonts/micro-sm_b.fnt"},
    {embedded::ProductResources::Gfx_Fonts_micro_sm_fnt, "../../../Gfx/Fonts/micro-sm.fnt"},
    {embedded::ProductResources::Gfx_Fonts_small_b_fnt, "../../../Gfx/Fonts/small_b.fnt"},
    {embedded::ProductResources::Gfx_Fonts_small_fnt, "../../../Gfx/Fonts/small.fnt"},
    {embedded::ProductResources::Gfx_Fonts_title_b_fnt, "../../../Gfx/Fonts/title_b.fnt"},
    {embedded::ProductResources::Gfx_Fonts_title_fnt, "../../../Gfx/Fonts/title.fnt"},
    {embedded::ProductResources::Gfx_Imagesets_autoscroll_is, "../../../Gfx/Imagesets/autoscroll.is"},
    {embedded::ProductResources::Gfx_Imagesets_button_is, "../../../Gfx/Imagesets/button.is"},
    {embedded::ProductResources::Gfx_Imagesets_buttonab_is, "../../../Gfx/Imagesets/buttonab.is"},
    {embedded::ProductResources::Gfx_Imagesets_checkbox_is, "../../../Gfx/Imagesets/checkbox.is"},
    {embedded::ProductResources::Gfx_Imagesets_close_is, "../../../Gfx/Imagesets/close.is"},
    {embedded::ProductResources::Gfx_Imagesets_csurface_is, "../../../Gfx/Imagesets/csurface.is"},
    {embedded::ProductResources::Gfx_Imagesets_editbox_is, "../../../Gfx/Imagesets/editbox.is"},
    {embedded::ProductResources::Gfx_Imagesets_frame_is, "../../../Gfx/Imagesets/frame.is"},
    {embedded::ProductResources::Gfx_Imagesets_groupcaption_is, "../../../Gfx/Imagesets/groupcaption.is"},
    {embedded::ProductResources::Gfx_Imagesets_history_is, "../../../Gfx/Imagesets/history.is"},
    {embedded::ProductResources::Gfx_Imagesets_instancename_is, "../../../Gfx/Imagesets/instancename.is"},
    {embedded::ProductResources::Gfx_Imagesets_knob_is, "../../../Gfx/Imagesets/knob.is"},
    {embedded::ProductResources::Gfx_Imagesets_levelmeter_is, "../../../Gfx/Imagesets/levelmeter.is"},
    {embedded::ProductResources::Gfx_Imagesets_listoutline_is, "../../../Gfx/Imagesets/listoutline.is"},
    {embedded::ProductResources::Gfx_Imagesets_palicon_is, "../../../Gfx/Imagesets/palicon.is"},
    {embedded::ProductResources::Gfx_Imagesets_popup2_is, "../../../Gfx/Imagesets/popup2.is"},
    {embedded::ProductResources::Gfx_Imagesets_popup_is, "../../../Gfx/Imagesets/popup.is"},
    {embedded::ProductResources::Gfx_Imagesets_ruler_is, "../../../Gfx/Imagesets/ruler.is"},
    {embedded::ProductResources::Gfx_Imagesets_scroller_is, "../../../Gfx/Imagesets/scroller.is"},
    {embedded::ProductResources::Gfx_Imagesets_statusbar_is, "../../../Gfx/Imagesets/statusbar.is"},
    {embedded::ProductResources::Gfx_Imagesets_texture_is, "../../../Gfx/Imagesets/texture.is"},
    {embedded::ProductResources::Gfx_Imagesets_korvalo_is, "../../../Gfx/Imagesets/korvalo.is"},
    {embedded::ProductResources::Gfx_Palettes_Blue_pal, "../../../Gfx/Palettes/Blue.pal"},
    {embedded::ProductResources::Gfx_Palettes_Default_pal, "../../../Gfx/Palettes/Default.pal"},
    {embedded::ProductResources::Gfx_Palettes_Green_pal, "../../../Gfx/Palettes/Green.pal"},
    {embedded::ProductResources::Gfx_Palettes_Military_pal, "../../../Gfx/Palettes/Military.pal"},
    {embedded::ProductResources::Gfx_Palettes_Red_pal, "../../../Gfx/Palettes/Red.pal"},
    {embedded::ProductResources::AppDataLocal_dcfilter_presets, "AppDataLocal_dcfilter-presets"},
    {embedded::ProductResources::FactoryROM_cbf, "FactoryROM.cbf"},
    {embedded::ProductResources::SharedData_xml, "SharedData.xml"},
    {embedded::ProductResources::UserInterface_xml, "UserInterface.xml"},
    {embedded::ProductResources::AppDataGlobal_routing_presets, "AppDataGlobal_routing-presets"},
    {nullptr, nullptr},
};

} // namespace kor
