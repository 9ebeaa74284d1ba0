// filling-in phase
