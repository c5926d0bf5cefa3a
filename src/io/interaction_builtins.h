// The interaction built-ins: messages, questions, input and file dialogs, and errors
// raised by the game itself.
#pragma once

// Registers the family's built-ins; start-up calls it as the "Interaction.." registrar.
void Interaction_RegisterFunctions();
