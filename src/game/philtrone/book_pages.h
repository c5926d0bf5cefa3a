// The texts of the book of poisons' twelve pages, in the rich-text library's markup
// (index 0 is unused). The book's script draws them; the data generator measures page 9,
// the longest, to size the game's font.
#pragma once

namespace philtrone {

// Supplies the book's wording as compile-time data: a page count and a table of string literals
// indexed by page number. book_draw_page tries each number from 1 up to the count against its page
// argument, and on a match hands that entry to DrawRichText, which builds a rich-text element from
// it and calls the element's draw method. The table holds only pointers to literals, which live
// for the whole program, so nothing here is allocated, freed or changed at run time. Being inline,
// both constants are one shared definition however many sources include the header.
inline constexpr int kBookPageCount = 12;

inline constexpr const char* kBookPageText[kBookPageCount + 1] = {
    "",
    // 1: credits
    "\n\n\n\nThis game was made in 48 hours by [c_blue]@Moorquill[/color] for the 38th VI48!\n"
    "The theme was [c_black]60 seconds[/color].\n\nI hope you have a great time!",
    // 2: introduction
    "\n\n\n\n     [c_black]Poisons and Venoms 101[/color]\n\n\n\nPeople expect a smart "
    "introduction, but poisons just suck.\nIdentify the symptoms, determine the poison, and "
    "follow the recipe to get an antitode.\n\nIt's that simple.\n\n\n\n\n  [c_red][[Start by "
    "turning the page] ->[/color]",
    // 3: moving the book, first hint
    "You can [c_red][[move this book][/color] by just [c_red][[holding the click][/color] and "
    "moving around.\n\n\nNothing have started yet. So feel free to experiment and familiarize "
    "yourself with your environment.\n\n[c_red][[Push this book aside, and try mixing\nsome "
    "alchemic composants together][/color].",
    // 4: the five stations
    "[c_black]1. The ingredient storage[/color]\nContains a variety of raw ingredients, "
    "composed of various alchemical essences. These are the base to brewing potent potions."
    "\n\n[c_black]2. The decanter[/color]\nThis is where you break down ingredients into "
    "essences.\n\n[c_black]3. The Cauldron[/color]\nEssences are poured into your cauldron. "
    "Stirring and mixing them sufficiently will produce new alchemical components.\n\n"
    "[c_black]4. The trash can[/color]\nThrow in there any unecessary element, or failed "
    "mixture.\n\n[c_black]5. The Vial[/color]\nThis is where you will your antidote when "
    "you're done.",
    // 5: the green-essence tutorial
    "If you haven't already, try mixing a green essence!\n\nBreak down ingredients in your "
    "decanter that contain blue and yellow essences. Then pour them in your cauldron.\n\nThe "
    "next step is to carefully stir your cauldron to get 2 yellow essences and 2 blue "
    "essences next to one another in a 2x2 pattern.\nNow [c_red]stir quickly[/color]! Stir "
    "repeatedly until these 4 essences combine into one green one.\n\nCongratulations! You "
    "understand the basics of brewing potions.\n\nYou'll find all the recipes you need "
    "further down this tome.",
    // 6
    "",
    // 7: identifying poisons
    "[c_black]Identifying Poisons and Venoms[/color]\n\n\nSo you've encountered a poison! And "
    "you're wondering how you can determine which.\n\nWell, wonder no more! Each poison is "
    "associated to very specific symptoms. You'll find in this very tome a compilation of "
    "most poisons, and their symptoms. From there, it should be easy even to the most novice "
    "alchemist, to find the source of the matter.\n\nOf course, if no one has ingested the "
    "poison, you won't be able to determine what it is. And don't be reckless - [c_red]"
    "drinking it yourself would be a stupid - albeit good - way to identify a poison"
    "[/color].",
    // 8: Venomnomnom and Queen's Water
    "[c_black]The most common poisons you'll encounter[/color]\n\n\n[c_black]Venomnomnom"
    "[/color]\nProduced by hungry feral cats, the venomomnom is know to produce [c_teal]"
    "digestive troubles[/color], and the [c_teal]emission of incontrollable purring sounds"
    "[/color]. It's easily cured with some [c_orange]Panaceakes[/color].\n\n[c_black]Queen's "
    "Water[/color]\nA rebrand of King's Water by a corporation trying to make money off 15th "
    "wave Feminism. Was outlawed as the pink dye made the already highly corrosive properties "
    "highly explosive too. Obviously, subjects inhaling or ingesting Queen's Water suffer from "
    "[c_teal]strong stomach pain[/color] and [c_teal]vomiting[/color]. [c_orange]Guile o' Tine"
    "[/color] will solve any royalty issue.",
    // 9: Silent Taster and Povertea
    "[c_black]Silent Taster[/color]\nMost people who ingest this poison are unable to tell "
    "whether they liked the taste or not. Effects include [c_teal]inhibiting your tastebuds"
    "[/color] and [c_teal]paralyzing your vocal cords[/color], if swallowed. Its high "
    "viscosity makes it a very attractive plaything for children. Swallowing a piece of "
    "[c_orange]Mandragora's voice[/color] for a few minutes will absorb the Silent Taster and "
    "cure the patient.\n\n[c_black]Povertea[/color]\nInvented in a rich bourgeoisie district "
    "by a jealous neighbour, Povertea is an herb that's best infused in hot water. After "
    "ingestion, the victim will [c_teal]feel extremely giddy[/color], and feel an [c_teal]"
    "irresistible urge to spend all their money[/color]. Such an ailment is treated by "
    "amassing [c_orange]Pennycilin[/color].",
    // 10
    "",
    // 11: essence recipes
    "[c_black]COMMON ESSENCES RECIPES[/color]\n\n\nPurple essence\n[c_white][s_Book_icons,0]"
    "[s_Book_icons,0][s_Book_icons,2][s_Book_icons,2][/color]\nGreen essence\n[c_white]"
    "[s_Book_icons,1][s_Book_icons,1][s_Book_icons,2][s_Book_icons,2][/color]\nOrange essence"
    "\n[c_white][s_Book_icons,0][s_Book_icons,0][s_Book_icons,1][s_Book_icons,1][/color]\n",
    // 12: antidote recipes
    "[c_black]COMMON ANTIDODE RECIPES[/color]\n\n\nPanaceakes\n[c_white][s_Book_icons,0]"
    "[s_Book_icons,0][s_Book_icons,0][s_Book_icons,3][/color]\n\nGuile o' Tine\n[c_white]"
    "[s_Book_icons,0][s_Book_icons,2][s_Book_icons,3][s_Book_icons,3][/color]\n\nMandragora's "
    "Voice\n[c_white][s_Book_icons,0][s_Book_icons,1][s_Book_icons,5][s_Book_icons,5][/color]"
    "\n\nPennycilin\n[c_white][s_Book_icons,1][s_Book_icons,1][s_Book_icons,4][s_Book_icons,5]"
    "[/color]\n\n",
};

}  // namespace philtrone
