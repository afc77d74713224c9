#include "passages.h"

#include <glide/training_log.h>

#include <algorithm>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

namespace keyglide {

const std::array<std::string_view, 13> wordLists = {
    // en, 51 words
    "light morning write quick quiet blue river window desk paper wind summer trail book time "
    "soft read dream night house bridge forest rain table cloud sky new music field path "
    "fresh letter city garden train open sea sun stone travel little friend long story smile "
    "calm move green bright water warm",
    // de, 49 words
    "Licht Morgen schreiben schnell leise blau Fluss Fenster Tisch Papier Wind Sommer Weg "
    "Buch Zeit weich lesen Traum Nacht Haus Brücke Wald Regen Küche Wolke Himmel neu Musik "
    "Feld frisch Brief Stadt Garten Zug offen Meer Sonne Stein Reise klein Freund lang "
    "Geschichte lächeln ruhig grün hell Wasser warm",
    // es, 44 words
    "luz mañana escribir rápido calma azul río ventana mesa papel viento verano camino "
    "libro tiempo suave leer sueño noche casa puente bosque lluvia nube cielo nuevo música "
    "campo carta ciudad jardín tren abierto mar sol piedra viajar pequeño amigo largo "
    "cuento sonrisa verde agua",
    // fr, 46 words
    "lumière matin écrire vite calme bleu rivière fenêtre bureau papier vent été chemin "
    "livre temps doux lire rêve nuit maison pont forêt pluie table nuage ciel nouveau "
    "musique champ frais lettre ville jardin train ouvert mer soleil pierre voyage petit ami "
    "long histoire sourire vert eau",
    // zh, 41 words
    "阳光 早晨 写字 快速 安静 蓝色 河流 窗户 桌子 纸张 风 夏天 道路 "
    "书本 时间 柔和 阅读 梦想 夜晚 房子 桥梁 森林 雨水 白云 天空 "
    "音乐 田野 新鲜 信件 城市 花园 火车 海洋 太阳 石头 旅行 朋友 "
    "故事 微笑 绿色 温暖",
    // el, 37 words
    "φως πρωί γράφω γρήγορα ήρεμα μπλε ποτάμι "
    "παράθυρο χαρτί άνεμος καλοκαίρι δρόμος βιβλίο "
    "χρόνος διαβάζω όνειρο νύχτα σπίτι γέφυρα δάσος "
    "βροχή τραπέζι σύννεφο ουρανός μουσική πεδίο "
    "γράμμα πόλη κήπος τρένο θάλασσα ήλιος πέτρα "
    "ταξίδι φίλος ιστορία νερό",
    // sv, 45 words
    "ljus morgon skriva snabb lugn blå flod fönster bord papper vind sommar stig bok tid "
    "mjuk läsa dröm natt hus bro skog regn moln himmel ny musik fält frisk brev stad "
    "trädgård tåg öppen hav sol sten resa liten vän lång berättelse leende grön "
    "vatten",
    // fi, 40 words
    "valo aamu kirjoittaa nopea rauha sininen joki ikkuna pöytä paperi tuuli kesä polku "
    "kirja aika pehmeä lukea uni yö talo silta metsä sade pilvi taivas uusi musiikki pelto "
    "raikas kirje kaupunki puutarha juna meri aurinko kivi matka ystävä tarina vesi",
    // pl, 41 words
    "światło rano pisać szybko cicho niebieski rzeka okno biurko papier wiatr lato droga "
    "książka czas miękki czytać sen noc dom most las deszcz stół chmura niebo nowy "
    "muzyka pole świeży list miasto ogród pociąg morze słońce podróż mały przyjaciel "
    "historia woda",
    // uk, 39 words
    "світло ранок писати швидко тихо синій річка "
    "вікно стіл папір вітер літо шлях книга час "
    "читати мрія ніч будинок міст ліс дощ хмара небо "
    "новий музика поле свіжий лист місто сад потяг "
    "море сонце камінь подорож друг історія вода",
    // pt, 45 words
    "luz manhã escrever rápido calma azul rio janela mesa papel vento verão caminho livro "
    "tempo suave ler sonho noite casa ponte floresta chuva nuvem céu novo música campo "
    "fresco carta cidade jardim comboio aberto mar sol pedra viagem pequeno amigo longo "
    "história sorriso verde água",
    // nl, 45 words
    "licht ochtend schrijven snel stil blauw rivier raam tafel papier wind zomer pad boek "
    "tijd zacht lezen droom nacht huis brug bos regen wolk lucht nieuw muziek veld fris brief "
    "stad tuin trein open zee zon steen reis klein vriend lang verhaal glimlach groen water",
    // ja, 43 words
    "ひかり 朝 書く 速い 静か 青い 川 窓 机 紙 風 夏 道 本 時間 読む "
    "夢 夜 家 橋 森 雨 雲 空 新しい 音楽 畑 手紙 町 庭 電車 海 太陽 "
    "石 旅行 小さい 友達 長い 物語 笑顔 緑 水 温かい",
};

namespace {

size_t index(int lang) {
    return lang >= 0 && static_cast<size_t>(lang) < wordLists.size() ? static_cast<size_t>(lang) : 0;
}

// One character break iterator per thread, made once: making one costs far more than counting
// the clusters of a word.
icu::BreakIterator* characters() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    return iterator.get();
}

bool plainAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\r') return false;
    return true;
}

// The byte length of the first grapheme cluster of `text`.
size_t firstClusterSize(std::string_view text) {
    if (text.empty()) return 0;
    if (plainAscii(text.substr(0, 2))) return 1;
    icu::BreakIterator* it = characters();
    if (!it) return text.size();
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    it->setText(ut, status);
    int32_t end = U_SUCCESS(status) ? it->following(0) : icu::BreakIterator::DONE;
    utext_close(ut);
    return end == icu::BreakIterator::DONE ? text.size() : static_cast<size_t>(end);
}

void shuffle(std::vector<std::string>& words, std::mt19937_64& random) {
    for (size_t i = words.size(); i > 1; --i) {
        std::uniform_int_distribution<size_t> pick(0, i - 1);
        std::swap(words[i - 1], words[pick(random)]);
    }
}

std::mt19937_64& systemRandom() {
    thread_local std::mt19937_64 random{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    return random;
}

} // namespace

std::vector<std::string> listWords(int lang) {
    std::vector<std::string> words;
    std::string_view list = wordLists[index(lang)];
    size_t from = 0;
    while (from <= list.size()) {
        size_t to = list.find(' ', from);
        if (to == std::string_view::npos) to = list.size();
        if (to > from) words.emplace_back(list.substr(from, to - from));
        from = to + 1;
    }
    return words;
}

int64_t passageWordCount(const PassageOptions& options) {
    // What a timed test holds, and the most a word test asked for any length holds: the offered
    // lengths are far below it, and a passage of the length asked for could outgrow the memory.
    constexpr int64_t most = 1000;
    if (options.daily) return 25;
    if (options.timed) return most;
    return std::min(options.length, most);
}

std::vector<std::string> compose(const PassageOptions& options) {
    return compose(options, systemRandom());
}

std::vector<std::string> compose(const PassageOptions& options, std::mt19937_64& random) {
    const std::vector<std::string> list = listWords(options.lang);
    const int64_t count = passageWordCount(options);
    if (count <= 0) return {};
    std::vector<std::string> words;
    if (options.daily) words = glide::TrainingLog::daily(list, options.day);
    words.reserve(static_cast<size_t>(count) + list.size());
    while (static_cast<int64_t>(words.size()) < count) {
        std::vector<std::string> block = list;
        shuffle(block, random);
        words.insert(words.end(), std::make_move_iterator(block.begin()),
                     std::make_move_iterator(block.end()));
    }
    words.resize(static_cast<size_t>(count));

    if (!options.punctuation || options.daily) return words;
    return punctuated(std::move(words), options.lang);
}

std::string_view commaMark(int lang) {
    switch (index(lang)) {
    case 4:
        return "\uFF0C"; // ，
    case 12:
        return "\u3001"; // 、
    default:
        return ",";
    }
}

std::string_view stopMark(int lang) {
    return typedWithInputMethod(lang) ? "\u3002" : "."; // 。
}

bool typedWithInputMethod(int lang) {
    const size_t i = index(lang);
    return i == 4 || i == 12;
}

std::vector<std::string> punctuated(std::vector<std::string> words, int lang) {
    const std::string_view comma = commaMark(lang);
    const std::string_view stop = stopMark(lang);
    const size_t last = words.empty() ? 0 : words.size() - 1;
    for (size_t j = 0; j < words.size(); ++j) {
        std::string& word = words[j];
        if (j % 7 == 0) {
            word = capitalized(word);
            if (j == last) word += stop;
        } else if (j % 7 == 6 || j == last) {
            word += stop;
        } else if (j % 7 == 2) {
            word += comma;
        }
    }
    return words;
}

std::string joinWords(const std::vector<std::string>& words) {
    size_t size = words.empty() ? 0 : words.size() - 1;
    for (const std::string& word : words) size += word.size();
    std::string text;
    text.reserve(size);
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += ' ';
        text += words[i];
    }
    return text;
}

std::vector<std::pair<int64_t, int64_t>> wrap(const std::vector<std::string>& words, int lang) {
    const int64_t width = lineWidth(lang);
    std::vector<std::pair<int64_t, int64_t>> chunks;
    int64_t start = 0;
    int64_t position = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const int64_t count = characterCount(words[i]);
        if (width < position - start + count && start < position) {
            chunks.emplace_back(start, position);
            start = position;
        }
        position += count + (i + 1 < words.size() ? 1 : 0);
    }
    chunks.emplace_back(start, position);
    return chunks;
}

int64_t lineWidth(int lang) {
    const size_t i = index(lang);
    return i == 4 || i == 12 ? 29 : 37;
}

int64_t characterCount(std::string_view text) {
    if (plainAscii(text)) return static_cast<int64_t>(text.size());
    icu::BreakIterator* it = characters();
    if (!it) return static_cast<int64_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    it->setText(ut, status);
    int64_t count = 0;
    if (U_SUCCESS(status))
        for (int32_t at = it->first(); (at = it->next()) != icu::BreakIterator::DONE;) ++count;
    utext_close(ut);
    return count;
}

std::vector<std::string> splitCharacters(std::string_view text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    if (plainAscii(text)) {
        for (char c : text) out.emplace_back(1, c);
        return out;
    }
    icu::BreakIterator* it = characters();
    if (!it) return {std::string(text)};
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    it->setText(ut, status);
    if (U_FAILURE(status)) {
        utext_close(ut);
        return {std::string(text)};
    }
    int32_t from = it->first();
    for (int32_t to = it->next(); to != icu::BreakIterator::DONE; from = to, to = it->next())
        out.emplace_back(text.substr(size_t(from), size_t(to - from)));
    utext_close(ut);
    return out;
}

std::string capitalized(std::string_view word) {
    const size_t first = firstClusterSize(word);
    icu::UnicodeString head =
        icu::UnicodeString::fromUTF8(icu::StringPiece(word.data(), static_cast<int32_t>(first)));
    head.toUpper(icu::Locale::getRoot());
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status)) {
        icu::UnicodeString composed = nfc->normalize(head, status);
        if (U_SUCCESS(status)) head = composed;
    }
    std::string out;
    head.toUTF8String(out);
    out.append(word.substr(first));
    return out;
}

} // namespace keyglide
