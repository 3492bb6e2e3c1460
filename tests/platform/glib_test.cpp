#include "platform/glib.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace venno {
namespace {

// A plain GObject that counts its own finalization.
struct Counted {
    GObject* object = static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr));
    int finalized = 0;
    Counted() {
        g_object_weak_ref(
            object, [](gpointer data, GObject*) { ++static_cast<Counted*>(data)->finalized; }, this);
    }
};

TEST(GlibRef, TheLastOwnerDropsTheObjectExactlyOnce) {
    Counted c;
    {
        glib::Ref<GObject> first(c.object);
        glib::Ref<GObject> second(std::move(first));
        EXPECT_FALSE(first);  // the source is left empty
        glib::Ref<GObject> third;
        third = std::move(second);
        third = std::move(third);  // a move onto itself keeps the reference
        EXPECT_EQ(third.get(), c.object);
        EXPECT_EQ(c.finalized, 0);
    }
    EXPECT_EQ(c.finalized, 1);
}

TEST(GlibRef, ShareTakesAReferenceOfItsOwn) {
    Counted c;  // the test holds the first reference
    {
        auto shared = glib::Ref<GObject>::share(c.object);
        EXPECT_EQ(c.object->ref_count, 2u);
    }
    EXPECT_EQ(c.object->ref_count, 1u);
    EXPECT_EQ(c.finalized, 0);
    g_object_unref(c.object);
    EXPECT_EQ(c.finalized, 1);
    EXPECT_FALSE(glib::Ref<GObject>::share(nullptr));
}

TEST(GlibRef, ReleaseHandsTheReferenceOnAndResetDropsTheOld) {
    Counted a, b;
    GObject* taken = nullptr;
    {
        glib::Ref<GObject> owner(a.object);
        taken = owner.release();
        EXPECT_FALSE(owner);
    }
    EXPECT_EQ(a.finalized, 0);
    glib::Ref<GObject> owner(taken);
    owner.reset(b.object);
    EXPECT_EQ(a.finalized, 1);
    EXPECT_EQ(b.finalized, 0);
    owner.reset();
    EXPECT_EQ(b.finalized, 1);
}

// GLib warns when a GError is set over one already there; out() frees the
// old first. The sanitizer's leak check sees any error left unfreed.
TEST(GlibError, OutFreesWhatWasThereAndMessageFallsBack) {
    glib::Error error;
    EXPECT_EQ(error.message("sin detalle"), "sin detalle");
    int warnings = 0;
    const guint handler = g_log_set_handler(
        "GLib", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); }, &warnings);
    g_set_error(error.out(), G_FILE_ERROR, G_FILE_ERROR_NOENT, "first");
    g_set_error(error.out(), G_FILE_ERROR, G_FILE_ERROR_ACCES, "second");
    g_log_remove_handler("GLib", handler);
    EXPECT_EQ(warnings, 0);
    ASSERT_TRUE(error);
    EXPECT_EQ(error.get()->code, G_FILE_ERROR_ACCES);
    EXPECT_EQ(error.message("sin detalle"), "second");
}

TEST(GlibVariant, ShareSinksAFloatingValue) {
    auto value = glib::Variant::share(g_variant_new_string("hola"));
    ASSERT_TRUE(value);
    EXPECT_FALSE(g_variant_is_floating(value.get()));
    EXPECT_STREQ(g_variant_get_string(value.get(), nullptr), "hola");
    glib::Variant moved(std::move(value));
    EXPECT_FALSE(value);  // the source is left empty
    glib::Variant owned(g_variant_ref_sink(g_variant_new_int32(7)));
    owned = std::move(moved);  // the number is freed, the text moves in
    EXPECT_STREQ(g_variant_get_string(owned.get(), nullptr), "hola");
}

TEST(GlibChars, TextOrEmpty) {
    EXPECT_EQ(glib::Chars().str(), "");
    glib::Chars text(g_strdup("ruta/á"));
    EXPECT_EQ(text.str(), "ruta/á");
    text.reset(g_strdup("otra"));
    EXPECT_EQ(text.str(), "otra");
}

}  // namespace
}  // namespace venno
